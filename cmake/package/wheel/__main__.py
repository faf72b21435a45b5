"""python -m tlxscan [LIBRARY]: every logical unit, one line each, as
`tlxscan list --brief` prints them, through LIBRARY or the module's
default_library_path()."""

import tlxscan
from tlxscan.list_units import main

main(tlxscan.default_library_path())
