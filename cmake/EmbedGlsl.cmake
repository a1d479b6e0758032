# EmbedGlsl.cmake -- GLSL texts kept in .glsl files, made into C++ strings at build time.
#
# halvo_embed_glsl(TARGET DIR) -- for every DIR/NAME.glsl, generates
#   <build>/generated/<DIR relative to the source root>/NAME.h
# holding `inline constexpr char kGlsl<Name>[]` with the file's text, and adds it to TARGET.
# Run as a script (cmake -P) with IN, OUT and SYMBOL to write one header.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" text)
  string(FIND "${text}" ")glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} holds the string delimiter )glsl\"")
  endif()
  file(WRITE "${OUT}.tmp" "// Generated from ${IN} by EmbedGlsl.cmake; edit the .glsl file.\n#pragma once\n\n"
                          "inline constexpr char ${SYMBOL}[] = R\"glsl(${text})glsl\";\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

function(halvo_embed_glsl target dir)
  file(GLOB glsl CONFIGURE_DEPENDS "${dir}/*.glsl")
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
  set(root "${PROJECT_BINARY_DIR}/generated")
  set(headers)
  foreach(src ${glsl})
    get_filename_component(name "${src}" NAME_WE)
    # output_frag -> kGlslOutputFrag
    string(REPLACE "_" ";" words "${name}")
    set(symbol "kGlsl")
    foreach(word ${words})
      string(SUBSTRING "${word}" 0 1 first)
      string(SUBSTRING "${word}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      string(APPEND symbol "${first}${rest}")
    endforeach()
    set(out "${root}/${rel}/${name}.h")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${root}/${rel}"
      COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${out} -DSYMBOL=${symbol} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedGlsl.cmake"
      DEPENDS "${src}" "${PROJECT_SOURCE_DIR}/cmake/EmbedGlsl.cmake"
      COMMENT "Embedding ${rel}/${name}.glsl"
      VERBATIM)
    list(APPEND headers "${out}")
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE "${root}")
endfunction()
