// tlxscan for .NET: P/Invoke declarations of the eleven exports, the query
// statuses, selectors and codes, and the five record layouts.
//
// Every query fills the caller's buffer for the whole record of its layer and
// writes whole fields from the offset on; the layouts below say where each
// field is (numbers little-endian, texts padded with zero bytes). The exports
// are stdcall on 32-bit Windows, the one convention elsewhere. Put tlxscan.dll
// of the process's architecture (32- or 64-bit) beside the program: where
// Windows and .NET (4.5 and later) honour DefaultDllImportSearchPaths, it is
// looked for in the program's folder and the system folder only, never in the
// current folder or on PATH.
using System;
using System.Runtime.InteropServices;

[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.ApplicationDirectory |
                                       DllImportSearchPath.System32)]

namespace Tlxscan
{
    public static class NativeMethods
    {
        const string Dll = "tlxscan.dll";

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern void CleanUpScsi();

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiController(byte[] record, byte[] key, uint offset,
                                                    uint length);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiControllerEx(byte[] record, byte[] key, uint offset,
                                                      uint length, uint selector);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiBus(byte[] record, byte[] key, uint offset, uint length);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiBusEx(byte[] record, byte[] key, uint offset, uint length,
                                               uint selector);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiDevice(byte[] record, byte[] key, uint offset,
                                                uint length);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiDeviceEx(byte[] record, byte[] key, uint offset,
                                                  uint length, uint selector);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiLun(byte[] record, byte[] key, uint offset, uint length);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiLunEx(byte[] record, byte[] key, uint offset, uint length,
                                               uint selector);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiDisk(byte[] record, byte[] key, uint offset, uint length);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern uint GetScsiDiskEx(byte[] record, byte[] key, uint offset,
                                                uint length, uint selector);
    }

    public static class QueryStatus
    {
        public const uint Ok = 0;
        public const uint BadRequest = 1;
        public const uint NotFound = 10;
    }

    // Selectors of the Ex queries (only the low byte counts).
    public static class Selector
    {
        public const uint ScsiControllers = 0;
        public const uint IdeChannels = 1;
        public const uint AllControllers = 2;
    }

    public static class Condition
    {
        public const byte Other = 1;
        public const byte Ok = 2;
        public const byte Degraded = 3;
        public const byte Failed = 4;
    }

    public static class UnitStatus
    {
        public const byte NotReported = 1;
        public const byte NoException = 2;
        public const byte FailurePredicted = 8;
    }

    public static class Broadcast
    {
        // RegisterWindowMessage of this text; posted with wParam 4, lParam 0.
        public const string DeviceInfoMessage = "TLXNFY:  Device info requested";
        public const int WParam = 4;
    }

    public enum FieldType { U8, U16, U32, Text }

    public struct Field
    {
        public readonly string Name;
        public readonly int Offset;
        public readonly int Width;
        public readonly FieldType Type;

        public Field(string name, int offset, int width, FieldType type)
        {
            Name = name;
            Offset = offset;
            Width = width;
            Type = type;
        }
    }

    // The layout of one layer's record: its size, key length and fields.
    public sealed class RecordLayout
    {
        public readonly string Layer;
        public readonly int Size;
        public readonly int KeyLength;
        public readonly Field[] Fields;

        RecordLayout(string layer, int size, int keyLength, params Field[] fields)
        {
            Layer = layer;
            Size = size;
            KeyLength = keyLength;
            Fields = fields;
        }

        public Field this[string name]
        {
            get
            {
                foreach (Field field in Fields)
                {
                    if (field.Name == name) return field;
                }
                throw new ArgumentException(Layer + " record has no field " + name);
            }
        }

        static Field U8(string name, int offset) { return new Field(name, offset, 1, FieldType.U8); }
        static Field U16(string name, int offset) { return new Field(name, offset, 2, FieldType.U16); }
        static Field U32(string name, int offset) { return new Field(name, offset, 4, FieldType.U32); }
        static Field Text(string name, int offset, int width)
        {
            return new Field(name, offset, width, FieldType.Text);
        }

        public static readonly RecordLayout Controller = new RecordLayout("controller", 150, 1,
            U8("ControllerCondition", 0), U8("ControllerStatus", 1),
            Text("ControllerDriverName", 2, 13), Text("ControllerDescription", 15, 81),
            U16("ControllerReservedShort1", 96), U16("ControllerReservedShort2", 98),
            U32("ControllerReservedWord1", 100), U32("ControllerIoAddress", 104),
            U8("ControllerTypeCode", 108), U8("ControllerInterfaceType", 109),
            U32("ControllerReservedWord2", 110), U8("ControllerBusCount", 114),
            Text("ControllerReservedText1", 115, 5), Text("ControllerReservedText2", 120, 5),
            Text("ControllerReservedText3", 125, 20), U32("ControllerAdapterScsiId", 145),
            U8("ControllerReservedByte", 149));

        public static readonly RecordLayout Bus = new RecordLayout("bus", 23, 2,
            U8("BusCondition", 0), U8("BusStatus", 1), U8("BusInitiatorId", 2),
            U32("BusFixedWord1", 3), U32("BusFixedWord2", 7), U32("BusFixedWord3", 11),
            U32("BusControllerIoAddress", 15), U32("BusFixedWord4", 19));

        public static readonly RecordLayout Device = new RecordLayout("device", 32, 3,
            U8("DeviceStatus", 0), U8("DeviceCondition", 1), U8("DeviceFixedByte1", 2),
            U8("DeviceFixedByte2", 3), U32("DeviceFixedWord1", 4), U32("DeviceFixedWord2", 8),
            U32("DeviceFixedWord3", 12), U32("DeviceFixedWord4", 16), U32("DeviceFixedWord5", 20),
            U32("DeviceFixedWord6", 24), U32("DeviceFixedWord7", 28));

        public static readonly RecordLayout Lun = new RecordLayout("lun", 121, 4,
            U8("LunUnitStatus", 0), U8("LunCondition", 1), U8("LunDeviceType", 2),
            Text("LunProductId", 3, 41), Text("LunRevision", 44, 5), Text("LunVendorId", 49, 9),
            Text("LunSerialNumber", 58, 21), U32("LunFixedWord1", 79), U32("LunFixedWord2", 83),
            U32("LunFixedWord3", 87), U32("LunFixedWord4", 91), U32("LunFixedWord5", 95),
            U32("LunFixedWord6", 99), U32("LunFixedWord7", 103), U32("LunBusWidth", 107),
            U32("LunIeSupported", 111), U16("LunIeSenseCode", 115), U32("LunRemovable", 117));

        public static readonly RecordLayout Disk = new RecordLayout("disk", 81, 4,
            U8("DiskUnitStatus", 0), U32("DiskSize", 1), U32("DiskFixedWord1", 5),
            U32("DiskFixedWord2", 9), U32("DiskFixedWord3", 13), U32("DiskFixedWord4", 17),
            U32("DiskFixedWord5", 21), U32("DiskFixedWord6", 25), U32("DiskFixedWord7", 29),
            U32("DiskFixedWord8", 33), U32("DiskFixedWord9", 37), U32("DiskFixedWord10", 41),
            U32("DiskFixedWord11", 45), U32("DiskFixedWord12", 49), U32("DiskFixedWord13", 53),
            U32("DiskFixedWord14", 57), U32("DiskFixedWord15", 61), U32("DiskFixedWord16", 65),
            U32("DiskBytesPerSector", 69), U8("DiskFixedByte1", 73), U8("DiskFixedByte2", 74),
            U8("DiskFixedByte3", 75), U8("DiskFixedByte4", 76), U32("DiskDriveLetters", 77));
    }

    // A record as a query returned it, read by field name.
    public sealed class Record
    {
        public readonly RecordLayout Layout;
        public readonly byte[] Bytes;

        public Record(RecordLayout layout, byte[] bytes)
        {
            Layout = layout;
            Bytes = bytes;
        }

        public uint Number(string name)
        {
            Field field = Layout[name];
            if (field.Type == FieldType.Text) throw new ArgumentException(name + " is a text");
            uint value = 0;
            for (int i = field.Width - 1; i >= 0; --i) value = (value << 8) | Bytes[field.Offset + i];
            return value;
        }

        // The text's bytes up to its first zero byte.
        public byte[] Text(string name)
        {
            Field field = Layout[name];
            if (field.Type != FieldType.Text) throw new ArgumentException(name + " is a number");
            int length = 0;
            while (length < field.Width && Bytes[field.Offset + length] != 0) ++length;
            byte[] text = new byte[length];
            Array.Copy(Bytes, field.Offset, text, 0, length);
            return text;
        }
    }

    public static class Query
    {
        // The whole record of a layer with the Ex export; null unless the
        // call returned QueryStatus.Ok.
        public static Record Read(RecordLayout layout, uint selector, params byte[] key)
        {
            if (key.Length != layout.KeyLength)
            {
                throw new ArgumentException("a " + layout.Layer + " key has " + layout.KeyLength +
                                            " bytes");
            }
            byte[] record = new byte[layout.Size];
            byte[] keyBytes = new byte[4];
            Array.Copy(key, keyBytes, key.Length);
            uint length = (uint)layout.Size;
            uint status;
            if (layout == RecordLayout.Controller)
                status = NativeMethods.GetScsiControllerEx(record, keyBytes, 0, length, selector);
            else if (layout == RecordLayout.Bus)
                status = NativeMethods.GetScsiBusEx(record, keyBytes, 0, length, selector);
            else if (layout == RecordLayout.Device)
                status = NativeMethods.GetScsiDeviceEx(record, keyBytes, 0, length, selector);
            else if (layout == RecordLayout.Lun)
                status = NativeMethods.GetScsiLunEx(record, keyBytes, 0, length, selector);
            else
                status = NativeMethods.GetScsiDiskEx(record, keyBytes, 0, length, selector);
            return status == QueryStatus.Ok ? new Record(layout, record) : null;
        }
    }
}
