# The lines examples/c/list_units prints for its first listing, made from the
# tool's JSON list: a line per controller and per logical unit, then the count.
def text: "\"" + . + "\"";
[.controllers[] | .key as $c |
  "controller \($c):  description \(.description | text)  driver \(.driver_name | text)",
  (.buses[].devices[] | .target_id as $t | .luns[] |
    "controller \($c) target \($t) lun \(.lun): type \(.device_type)" +
    "  vendor \(.vendor_id | text)  product \(.product_id | text)" +
    "  serial \(.serial_number | text)  unit status \(.unit_status)" +
    "  condition \(.condition)" +
    "  failure prediction \(if .ie_supported then "yes" else "no" end)")] |
(.[]), "\(map(select(test(" lun "))) | length) logical unit(s)"
