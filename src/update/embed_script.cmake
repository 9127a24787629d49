# Turns the replacer script into a byte array of the core, so the executable writes
# exactly the text in the tree.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace sorvantide::update::generated {\nnamespace {\nconstexpr char script[] = {${bytes}};\n}\nextern const std::string_view kReplacerScript;\nconst std::string_view kReplacerScript(script, sizeof script);\n}\n")
