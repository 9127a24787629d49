# Turns the two rule files into byte arrays of the core. The German file is shipped
# with CR LF line ends, the English one with LF; the sources keep LF.
function(bytes_of file crlf out_var)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1," pairs "${hex}")
  if(pairs MATCHES "(^|,)0d,")
    message(FATAL_ERROR "${file} must use LF line ends")
  endif()
  if(crlf)
    string(REPLACE "0a," "0d,0a," pairs "${pairs}")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f]),"  "'\\\\x\\1'," pairs "${pairs}")
  set(${out_var} "${pairs}" PARENT_SCOPE)
endfunction()

bytes_of(${GERMAN} TRUE german)
bytes_of(${ENGLISH} FALSE english)
file(WRITE ${HEADER} "#pragma once\n#include <string_view>\nnamespace sorvantide::languagetool::generated {\nextern const std::string_view kGermanRules;\nextern const std::string_view kEnglishRules;\n}\n")
file(WRITE ${SOURCE} "#include \"languagetool/rule_file_contents.hpp\"\nnamespace sorvantide::languagetool::generated {\nnamespace {\nconstexpr char german[] = {${german}};\nconstexpr char english[] = {${english}};\n}\nconst std::string_view kGermanRules(german, sizeof german);\nconst std::string_view kEnglishRules(english, sizeof english);\n}\n")
