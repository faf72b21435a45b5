"""The constants of the tlxscan module of a folder (the example's, or an
installed package's with no folder), one a line: "NAME VALUE", texts as C
string literals, for check-constants.sh.
    python3 dump_constants.py [FOLDER]"""

import sys

if len(sys.argv) > 1:
    sys.path.insert(0, sys.argv[1])
import tlxscan  # noqa: E402

# The field types of the layouts are the module's own words, not the header's.
OWN = {"U8", "U16", "U32", "TEXT"}
for name, value in sorted(vars(tlxscan).items()):
    if not name.isupper() or name.startswith("_") or name in OWN:
        continue
    if isinstance(value, str):
        print('%s "%s"' % (name, value.replace("\\", "\\\\")))
    elif isinstance(value, int):
        print(name, value)
