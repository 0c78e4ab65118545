# Compiles every templates/*.html into the binary as a byte array: exact bytes,
# no string-literal length limit. The generated source defines
# viewer::embedded_templates(), a table of {name, text}.
set(ARKO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(embed_templates out_var dir)
  file(GLOB templates CONFIGURE_DEPENDS ${dir}/*.html)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_templates.cpp)
  # A ";" list would be split by the shell; the script splits at "|" instead.
  string(REPLACE ";" "|" file_arg "${templates}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${file_arg}" -P ${ARKO_EMBED_SCRIPT}
    DEPENDS ${templates} ${ARKO_EMBED_SCRIPT}
    COMMENT "Embedding HTML templates"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
