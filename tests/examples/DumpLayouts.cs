// The record layouts of examples/csharp/Tlxscan.cs, one field a line:
// "layer size name offset width type", for check-layouts.sh.
using System;

namespace Tlxscan
{
    public static class DumpLayouts
    {
        public static void Main()
        {
            RecordLayout[] layouts = {RecordLayout.Controller, RecordLayout.Bus,
                                      RecordLayout.Device, RecordLayout.Lun, RecordLayout.Disk};
            foreach (RecordLayout layout in layouts)
            {
                foreach (Field field in layout.Fields)
                {
                    Console.WriteLine(layout.Layer + " " + layout.Size + " " + field.Name + " " +
                                      field.Offset + " " + field.Width + " " +
                                      field.Type.ToString().ToLowerInvariant());
                }
            }
        }
    }
}
