# Build-time generators: the web-file table from a directory, raw pixels from
# a PNG, and text files (the injected scripts) as string constants. The
# installed package carries this file too (webshellEmbed.cmake), so an
# application compiles its own web files and icon in the same way; the tools
# are webshell::embed and webshell::png2rgba in both.

# webshell_embed_assets(<out.cpp> <dir> <function>)
# Writes a .cpp that defines `const webshell::WebAssetTable& <function>()`.
function(webshell_embed_assets out dir function)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell::embed assets "${dir}" "${out}" "${function}"
    DEPENDS webshell::embed ${files}
    COMMENT "Generating web-file table from ${dir}"
    VERBATIM)
endfunction()

# webshell_embed_text(<out.cpp> <function> <file>)
# Writes a .cpp that defines `std::string_view <function>()` with the file's text.
function(webshell_embed_text out function file)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell::embed text "${file}" "${out}" "${function}"
    DEPENDS webshell::embed "${file}"
    COMMENT "Embedding ${file}"
    VERBATIM)
endfunction()

# webshell_embed_script(<var> <name> <file.js> <what it is>)
# Compiles a page script in as `std::string_view webshell::scripts::<name>()`,
# defined in a .cpp of the current directory whose path goes into <var> (for
# the library that injects it), and declared in the one header that
# webshell_declare_scripts writes, with what it is as its comment.
function(webshell_embed_script var name file what)
  get_filename_component(stem "${file}" NAME_WE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}_js.cpp")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/generated")
  webshell_embed_text("${out}" webshell::scripts::${name} "${file}")
  set_property(GLOBAL APPEND PROPERTY WEBSHELL_EMBEDDED_SCRIPTS "${name}")
  set_property(GLOBAL PROPERTY WEBSHELL_EMBEDDED_SCRIPT_${name} "${what}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# webshell_declare_scripts(<header>)
# Writes the declarations of every script embedded so far; rewritten only
# when they change.
function(webshell_declare_scripts header)
  get_property(names GLOBAL PROPERTY WEBSHELL_EMBEDDED_SCRIPTS)
  string(CONCAT text "#pragma once\n\n// The scripts compiled in from webshell/js, each its file's text (generated\n"
    "// by webshell_declare_scripts, cmake/Embed.cmake).\n\n#include <string_view>\n\n"
    "namespace webshell::scripts {\n")
  foreach(name ${names})
    get_property(what GLOBAL PROPERTY WEBSHELL_EMBEDDED_SCRIPT_${name})
    string(APPEND text "\n// ${what}\nstd::string_view ${name}();\n")
  endforeach()
  string(APPEND text "\n}  // namespace webshell::scripts\n")
  file(CONFIGURE OUTPUT "${header}" CONTENT "${text}" @ONLY)
endfunction()

# webshell_embed_png(<out.cpp> <function> <file.png>)
# Decodes the PNG at build time and writes a .cpp that defines
# `webshell::Result<webshell::RgbaImage> <function>()` over raw RGBA bytes.
function(webshell_embed_png out function file)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell::png2rgba "${file}" "${out}" "${function}"
    DEPENDS webshell::png2rgba "${file}"
    COMMENT "Decoding ${file}"
    VERBATIM)
endfunction()
