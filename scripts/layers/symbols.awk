# The names objects define and take, as CMake code for the names step: from
# `readelf -sW` of the objects on standard input first (which names an
# object only when it reads several: `object` names the first), for each
# object defs_, weakdefs_, takes_ and weak_ (the names it leaves undefined
# weakly); then from LIBRARIES ("<library> <name>" a line) owners_<name>
# (the libraries of the table defining it) for each name taken or defined
# that one defines.
#   awk -v object=<first object> -f symbols.awk - <LIBRARIES> < <readelf's output>
FILENAME != "-" {
  if ($2 in owners) owners[$2] = owners[$2] ";" $1
  else if ($2 in named) owners[$2] = $1
  next
}
/^File: / { object = substr($0, 7); next }
NF == 8 && $5 ~ /^(GLOBAL|WEAK|UNIQUE)$/ {
  list = ($7 == "UND") ? "takes" : ($5 == "WEAK") ? "weakdefs" : "defs"
  names[object, list] = names[object, list] ";" $8
  if ($7 == "UND" && $5 == "WEAK") names[object, "weak"] = names[object, "weak"] ";" $8
  named[$8] = 1
  seen[object] = 1
}
END {
  for (o in seen)
    for (i = split("defs weakdefs takes weak", lists, " "); i > 0; i--)
      printf "set(\"%s_%s\" [==[%s]==])\n", lists[i], o, substr(names[o, lists[i]], 2)
  for (n in owners) printf "set(\"owners_%s\" [==[%s]==])\n", n, owners[n]
}
