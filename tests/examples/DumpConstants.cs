// The constants of examples/csharp/Tlxscan.cs (Tlxscan.Header), one a line:
// "NAME VALUE", texts as C string literals, for check-constants.sh.
using System;
using System.Reflection;

namespace Tlxscan
{
    public static class DumpConstants
    {
        public static void Main()
        {
            foreach (FieldInfo field in typeof(Header).GetFields(BindingFlags.Public |
                                                                 BindingFlags.Static))
            {
                if (!field.IsLiteral) continue;
                object value = field.GetRawConstantValue();
                string text = value as string;
                Console.WriteLine(field.Name + " " +
                                  (text != null ? "\"" + text.Replace("\\", "\\\\") + "\"" : value));
            }
        }
    }
}
