// Lists every logical unit, one line each, as `tlxscan list --brief` does.
//   ListUnits.exe        (with tlxscan.dll beside it)
// Build: csc ListUnits.cs Tlxscan.cs (or mcs with mono).
using System;
using System.Collections.Generic;
using System.Text;

namespace Tlxscan
{
    public static class ListUnits
    {
        const uint All = Selector.AllControllers;

        // SCSI peripheral device types, as the tool names them.
        static readonly Dictionary<uint, string> DeviceTypes = new Dictionary<uint, string> {
            {0x00, "disk"}, {0x01, "tape"}, {0x02, "printer"}, {0x03, "processor"},
            {0x04, "write-once"}, {0x05, "CD-ROM"}, {0x06, "scanner"}, {0x07, "optical"},
            {0x08, "changer"}, {0x09, "communications"}, {0x0A, "graphic arts"},
            {0x0B, "graphic arts"}, {0x0C, "storage array"}, {0x0D, "enclosure"},
            {0x0E, "simplified disk"}, {0x0F, "optical card"}, {0x11, "object storage"},
            {0x12, "automation interface"}, {0x1E, "well-known unit"}, {0x1F, "unknown"},
        };
        static readonly string[] Conditions = {"unknown", "other", "OK", "degraded", "failed"};

        // INQUIRY strings without their padding blanks, every byte outside
        // printable ASCII as \xNN.
        static string Printable(byte[] text)
        {
            int end = text.Length;
            while (end > 0 && text[end - 1] == (byte)' ') --end;
            var shown = new StringBuilder();
            for (int i = 0; i < end; ++i)
            {
                byte b = text[i];
                if (b >= 0x20 && b < 0x7F) shown.Append((char)b);
                else shown.Append("\\x" + b.ToString("X2"));
            }
            return shown.ToString();
        }

        static string ConditionText(uint code)
        {
            string name = code < Conditions.Length ? Conditions[code] : "unknown";
            if (code >= Condition.Degraded) name = name.ToUpperInvariant();
            return name + " (" + code + ")";
        }

        static string UnitStatusText(uint code)
        {
            string name;
            switch (code)
            {
                case UnitStatus.NotReported: name = "not reported"; break;
                case UnitStatus.NoException: name = "no exception"; break;
                case UnitStatus.FailurePredicted: name = "FAILURE PREDICTED"; break;
                default: name = "code " + code; break;
            }
            return name + " (" + code + ")";
        }

        static string DriveLetters(uint mask)
        {
            var letters = new List<string>();
            for (int bit = 0; bit < 26; ++bit)
            {
                if ((mask & (1u << bit)) != 0) letters.Add((char)('A' + bit) + ":");
            }
            return string.Join(",", letters.ToArray());
        }

        static string[] UnitRow(byte[] key, Record lun)
        {
            Record disk = Query.Read(RecordLayout.Disk, All, key);
            uint type = lun.Number("LunDeviceType");
            string typeName;
            if (!DeviceTypes.TryGetValue(type, out typeName)) typeName = "type " + type.ToString("X2") + "h";
            string[] row = {
                key[0] + ":" + key[1] + ":" + key[2] + ":" + key[3],
                typeName,
                Printable(lun.Text("LunVendorId")),
                Printable(lun.Text("LunProductId")),
                Printable(lun.Text("LunRevision")),
                Printable(lun.Text("LunSerialNumber")),
                disk != null ? disk.Number("DiskSize") + " MiB" : "",
                disk != null ? DriveLetters(disk.Number("DiskDriveLetters")) : "",
                ConditionText(lun.Number("LunCondition")),
                UnitStatusText(lun.Number("LunUnitStatus")),
            };
            // A disk or optical unit without a disk record: on Windows NT its
            // physical drive could not be opened (no administrator rights, or
            // a gap in the drive numbers before it), so its unit status 1 says
            // nothing about the unit.
            if (disk == null && (type == Header.DEVICE_TYPE_DIRECT_ACCESS ||
                                 type == Header.DEVICE_TYPE_OPTICAL_MEMORY))
            {
                row[row.Length - 1] = "drive not opened (" + lun.Number("LunUnitStatus") + ")";
            }
            for (int i = 0; i < row.Length; ++i)
            {
                if (row[i].Length == 0) row[i] = "-";
            }
            return row;
        }

        public static int Main(string[] args)
        {
            if (args.Length != 0)
            {
                Console.Error.WriteLine("usage: ListUnits.exe");
                return 64;
            }
            // Selector 2 numbers every controller 0, 1, ... without gaps; each
            // has bus 0, target ids and LUNs 0 to 255.
            var rows = new List<string[]>();
            int controllers = 0;
            try
            {
                for (; controllers < 256; ++controllers)
                {
                    byte c = (byte)controllers;
                    if (Query.Read(RecordLayout.Controller, All, c) == null) break;
                    if (Query.Read(RecordLayout.Bus, All, c, 0) == null) continue;
                    for (int target = 0; target < 256; ++target)
                    {
                        byte t = (byte)target;
                        if (Query.Read(RecordLayout.Device, All, c, 0, t) == null) continue;
                        for (int lun = 0; lun < 256; ++lun)
                        {
                            byte[] key = {c, 0, t, (byte)lun};
                            Record unit = Query.Read(RecordLayout.Lun, All, key);
                            if (unit != null) rows.Add(UnitRow(key, unit));
                        }
                    }
                }
            }
            catch (DllNotFoundException e)
            {
                Console.Error.WriteLine("ListUnits: cannot load tlxscan.dll: " + e.Message);
                return 69;
            }
            catch (BadImageFormatException e)
            {
                Console.Error.WriteLine("ListUnits: tlxscan.dll is not a " + (IntPtr.Size * 8) +
                                        "-bit DLL: " + e.Message);
                return 69;
            }
            if (controllers == 0)
            {
                Console.WriteLine("No storage controllers found.");
            }
            else if (rows.Count == 0)
            {
                Console.WriteLine("No logical units found on " + controllers + " controller" +
                                  (controllers == 1 ? "" : "s") + ".");
            }
            if (rows.Count == 0) return 0;
            int columns = rows[0].Length;
            var widths = new int[columns];
            foreach (string[] row in rows)
            {
                for (int i = 0; i < columns; ++i) widths[i] = Math.Max(widths[i], row[i].Length);
            }
            foreach (string[] row in rows)
            {
                var line = new StringBuilder();
                for (int i = 0; i < columns - 1; ++i) line.Append(row[i].PadRight(widths[i] + 2));
                line.Append(row[columns - 1]);
                Console.WriteLine(line.ToString());
            }
            return 0;
        }
    }
}
