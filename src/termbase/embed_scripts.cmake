# Turns the two reader scripts into byte arrays of the core. The sources keep LF line
# ends; the scripts are written out with CR LF, as Windows PowerShell files are.
function(bytes_of file out_var)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1," pairs "${hex}")
  if(pairs MATCHES "(^|,)0d,")
    message(FATAL_ERROR "${file} must use LF line ends")
  endif()
  string(REPLACE "0a," "0d,0a," pairs "${pairs}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f]),"  "'\\\\x\\1'," pairs "${pairs}")
  set(${out_var} "${pairs}" PARENT_SCOPE)
endfunction()

bytes_of(${MULTITERM} multiterm)
bytes_of(${CONVERTED} converted)
file(WRITE ${HEADER} "#pragma once\n#include <string_view>\nnamespace sorvantide::termbase::generated {\nextern const std::string_view kMultiTermReaderScript;\nextern const std::string_view kConvertedReaderScript;\n}\n")
file(WRITE ${SOURCE} "#include \"termbase/reader_script_texts.hpp\"\nnamespace sorvantide::termbase::generated {\nnamespace {\nconstexpr char multiterm[] = {${multiterm}};\nconstexpr char converted[] = {${converted}};\n}\nconst std::string_view kMultiTermReaderScript(multiterm, sizeof multiterm);\nconst std::string_view kConvertedReaderScript(converted, sizeof converted);\n}\n")
