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

    // Every constant of include/tlxscan.h, under its name without TLXSCAN_ (the
    // tests compare them with the header's).
    public static class Header
    {
        public const uint QUERY_OK = 0;
        public const uint QUERY_BAD_REQUEST = 1;
        public const uint QUERY_NOT_FOUND = 10;
        public const uint ORDINAL_CLEAN_UP_SCSI = 1;
        public const uint ORDINAL_GET_SCSI_BUS = 2;
        public const uint ORDINAL_GET_SCSI_BUS_EX = 3;
        public const uint ORDINAL_GET_SCSI_CONTROLLER = 4;
        public const uint ORDINAL_GET_SCSI_CONTROLLER_EX = 5;
        public const uint ORDINAL_GET_SCSI_DEVICE = 6;
        public const uint ORDINAL_GET_SCSI_DEVICE_EX = 7;
        public const uint ORDINAL_GET_SCSI_DISK = 8;
        public const uint ORDINAL_GET_SCSI_DISK_EX = 9;
        public const uint ORDINAL_GET_SCSI_LUN = 10;
        public const uint ORDINAL_GET_SCSI_LUN_EX = 11;
        public const uint SELECTOR_SCSI = 0;
        public const uint SELECTOR_IDE = 1;
        public const uint SELECTOR_ALL = 2;
        public const uint CONDITION_OTHER = 1;
        public const uint CONDITION_OK = 2;
        public const uint CONDITION_DEGRADED = 3;
        public const uint CONDITION_FAILED = 4;
        public const uint UNIT_STATUS_NO_REPORT = 1;
        public const uint UNIT_STATUS_NO_EXCEPTION = 2;
        public const uint UNIT_STATUS_EXCEPTION = 8;
        public const uint IE_SENSE_FAILURE_PREDICTION = 0x5D;
        public const uint INTERFACE_OTHER = 1;
        public const uint INTERFACE_ISA = 2;
        public const uint INTERFACE_EISA = 3;
        public const uint INTERFACE_PCI = 4;
        public const uint CONTROLLER_TYPE_UNKNOWN = 1;
        public const uint CONTROLLER_TYPE_NCR_C710 = 2;
        public const uint CONTROLLER_TYPE_ARRAY = 5;
        public const uint CONTROLLER_TYPE_INTEGRATED = 7;
        public const uint CONTROLLER_TYPE_KNOWN = 9;
        public const uint IDE_PRIMARY_IO_ADDRESS = 0x1F0;
        public const uint IDE_SECONDARY_IO_ADDRESS = 0x170;
        public const uint BUS_INITIATOR_ID_UNKNOWN = 0xFF;
        public const uint DEVICE_TYPE_DIRECT_ACCESS = 0x00;
        public const uint DEVICE_TYPE_SEQUENTIAL = 0x01;
        public const uint DEVICE_TYPE_PRINTER = 0x02;
        public const uint DEVICE_TYPE_PROCESSOR = 0x03;
        public const uint DEVICE_TYPE_WRITE_ONCE = 0x04;
        public const uint DEVICE_TYPE_CD_DVD = 0x05;
        public const uint DEVICE_TYPE_SCANNER = 0x06;
        public const uint DEVICE_TYPE_OPTICAL_MEMORY = 0x07;
        public const uint DEVICE_TYPE_MEDIUM_CHANGER = 0x08;
        public const uint DEVICE_TYPE_COMMUNICATIONS = 0x09;
        public const uint DEVICE_TYPE_ARRAY_CONTROLLER = 0x0C;
        public const uint DEVICE_TYPE_ENCLOSURE = 0x0D;
        public const uint DEVICE_TYPE_SIMPLIFIED_DIRECT_ACCESS = 0x0E;
        public const uint DEVICE_TYPE_OPTICAL_CARD = 0x0F;
        public const uint DEVICE_TYPE_UNKNOWN = 0x1F;
        public const uint DEVICE_TYPE_NO_INQUIRY = 0x7F;
        public const uint BUS_WIDTH_UNKNOWN = 1;
        public const uint BUS_WIDTH_NARROW = 2;
        public const uint BUS_WIDTH_WIDE = 3;
        public const string DEVICE_INFO_MESSAGE = "TLXNFY:  Device info requested";
        public const uint DEVICE_INFO_WPARAM = 4;
        public const uint DEVICE_INFO_LPARAM = 0;
        public const string REGISTRY_KEY = "Software\\Talvex\\Orvanta\\Tlxscan";
        public const string REGISTRY_STATUS_CACHE_VALUE = "MaxSecondsToCacheScsiStatus";
        public const string REGISTRY_SIZE_CACHE_VALUE = "MaxSecondsToCacheScsiSize";
        public const uint DEFAULT_CACHE_SECONDS = 30;
        public const uint CONTROLLER_RECORD_SIZE = 150;
        public const uint BUS_RECORD_SIZE = 23;
        public const uint DEVICE_RECORD_SIZE = 32;
        public const uint DEVICE_FIXED_BYTE_COUNT = 2;
        public const uint DEVICE_FIXED_WORD_COUNT = 7;
        public const uint LUN_RECORD_SIZE = 121;
        public const uint LUN_FIXED_WORD_COUNT = 7;
        public const uint DISK_RECORD_SIZE = 81;
        public const uint DISK_FIXED_WORD_COUNT = 16;
        public const uint DISK_FIXED_BYTE_COUNT = 4;
    }

    public static class QueryStatus
    {
        public const uint Ok = Header.QUERY_OK;
        public const uint BadRequest = Header.QUERY_BAD_REQUEST;
        public const uint NotFound = Header.QUERY_NOT_FOUND;
    }

    // Selectors of the Ex queries (only the low byte counts).
    public static class Selector
    {
        public const uint ScsiControllers = Header.SELECTOR_SCSI;
        public const uint IdeChannels = Header.SELECTOR_IDE;
        public const uint AllControllers = Header.SELECTOR_ALL;
    }

    public static class Condition
    {
        public const byte Other = (byte)Header.CONDITION_OTHER;
        public const byte Ok = (byte)Header.CONDITION_OK;
        public const byte Degraded = (byte)Header.CONDITION_DEGRADED;
        public const byte Failed = (byte)Header.CONDITION_FAILED;
    }

    public static class UnitStatus
    {
        public const byte NotReported = (byte)Header.UNIT_STATUS_NO_REPORT;
        public const byte NoException = (byte)Header.UNIT_STATUS_NO_EXCEPTION;
        public const byte FailurePredicted = (byte)Header.UNIT_STATUS_EXCEPTION;
    }

    public static class Broadcast
    {
        // RegisterWindowMessage of this text; posted with wParam 4, lParam 0.
        public const string DeviceInfoMessage = Header.DEVICE_INFO_MESSAGE;
        public const int WParam = (int)Header.DEVICE_INFO_WPARAM;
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

        public static readonly RecordLayout Controller = new RecordLayout("controller", (int)Header.CONTROLLER_RECORD_SIZE, 1,
            U8("ControllerCondition", 0), U8("ControllerStatus", 1),
            Text("ControllerDriverName", 2, 13), Text("ControllerDescription", 15, 81),
            U16("ControllerReservedShort1", 96), U16("ControllerReservedShort2", 98),
            U32("ControllerReservedWord1", 100), U32("ControllerIoAddress", 104),
            U8("ControllerTypeCode", 108), U8("ControllerInterfaceType", 109),
            U32("ControllerReservedWord2", 110), U8("ControllerBusCount", 114),
            Text("ControllerReservedText1", 115, 5), Text("ControllerReservedText2", 120, 5),
            Text("ControllerReservedText3", 125, 20), U32("ControllerAdapterScsiId", 145),
            U8("ControllerReservedByte", 149));

        public static readonly RecordLayout Bus = new RecordLayout("bus", (int)Header.BUS_RECORD_SIZE, 2,
            U8("BusCondition", 0), U8("BusStatus", 1), U8("BusInitiatorId", 2),
            U32("BusFixedWord1", 3), U32("BusFixedWord2", 7), U32("BusFixedWord3", 11),
            U32("BusControllerIoAddress", 15), U32("BusFixedWord4", 19));

        public static readonly RecordLayout Device = new RecordLayout("device", (int)Header.DEVICE_RECORD_SIZE, 3,
            U8("DeviceStatus", 0), U8("DeviceCondition", 1), U8("DeviceFixedByte1", 2),
            U8("DeviceFixedByte2", 3), U32("DeviceFixedWord1", 4), U32("DeviceFixedWord2", 8),
            U32("DeviceFixedWord3", 12), U32("DeviceFixedWord4", 16), U32("DeviceFixedWord5", 20),
            U32("DeviceFixedWord6", 24), U32("DeviceFixedWord7", 28));

        public static readonly RecordLayout Lun = new RecordLayout("lun", (int)Header.LUN_RECORD_SIZE, 4,
            U8("LunUnitStatus", 0), U8("LunCondition", 1), U8("LunDeviceType", 2),
            Text("LunProductId", 3, 41), Text("LunRevision", 44, 5), Text("LunVendorId", 49, 9),
            Text("LunSerialNumber", 58, 21), U32("LunFixedWord1", 79), U32("LunFixedWord2", 83),
            U32("LunFixedWord3", 87), U32("LunFixedWord4", 91), U32("LunFixedWord5", 95),
            U32("LunFixedWord6", 99), U32("LunFixedWord7", 103), U32("LunBusWidth", 107),
            U32("LunIeSupported", 111), U16("LunIeSenseCode", 115), U32("LunRemovable", 117));

        public static readonly RecordLayout Disk = new RecordLayout("disk", (int)Header.DISK_RECORD_SIZE, 4,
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
