# The names objects define and take, as CMake code for the names step: from
# LIBRARIES ("<library> <name>" a line) first, then `readelf -sW` of the
# objects (which names an object only when it reads several: `object` names
# the first), for each object defs_, weakdefs_, takes_ and weak_ (the names
# it leaves undefined weakly), and owners_<name> (the libraries of the table
# defining it) for each name taken or defined that one defines.
#   awk -v object=<first object> -f symbols.awk <LIBRARIES> - < <readelf's output>
NR == FNR { if ($2 in owners) owners[$2] = owners[$2] ";" $1; else owners[$2] = $1; next }
/^File: / { object = substr($0, 7); next }
NF == 8 && $5 ~ /^(GLOBAL|WEAK|UNIQUE)$/ {
  list = ($7 == "UND") ? "takes" : ($5 == "WEAK") ? "weakdefs" : "defs"
  names[object, list] = names[object, list] ";" $8
  if ($7 == "UND" && $5 == "WEAK") names[object, "weak"] = names[object, "weak"] ";" $8
  if ($8 in owners) owned[$8] = owners[$8]
  seen[object] = 1
}
END {
  for (o in seen)
    for (i = split("defs weakdefs takes weak", lists, " "); i > 0; i--)
      printf "set(\"%s_%s\" [==[%s]==])\n", lists[i], o, substr(names[o, lists[i]], 2)
  for (n in owned) printf "set(\"owners_%s\" [==[%s]==])\n", n, owned[n]
}
