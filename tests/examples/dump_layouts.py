"""The record layouts of examples/python/tlxscan.py, one field a line:
"layer size name offset width type", for check-layouts.sh.
    python3 dump_layouts.py EXAMPLES_PYTHON_FOLDER"""

import sys

sys.path.insert(0, sys.argv[1])
import tlxscan  # noqa: E402

for layer in ("controller", "bus", "device", "lun", "disk"):
    layout = tlxscan.LAYERS[layer]
    for name, offset, width, kind in layout["fields"]:
        print(layer, layout["size"], name, offset, width, kind)
