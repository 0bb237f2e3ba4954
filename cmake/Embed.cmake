# Build-time generators: the web-file table from a directory, raw pixels from
# a PNG, and text files (the injected scripts) as string constants.

# webshell_embed_assets(<out.cpp> <dir> <function>)
# Writes a .cpp that defines `const webshell::WebAssetTable& <function>()`.
function(webshell_embed_assets out dir function)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell_embed assets "${dir}" "${out}" "${function}"
    DEPENDS webshell_embed ${files}
    COMMENT "Generating web-file table from ${dir}"
    VERBATIM)
endfunction()

# webshell_embed_text(<out.cpp> <function> <file>)
# Writes a .cpp that defines `std::string_view <function>()` with the file's text.
function(webshell_embed_text out function file)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell_embed text "${file}" "${out}" "${function}"
    DEPENDS webshell_embed "${file}"
    COMMENT "Embedding ${file}"
    VERBATIM)
endfunction()

# webshell_embed_png(<out.cpp> <function> <file.png>)
# Decodes the PNG at build time and writes a .cpp that defines
# `webshell::Result<webshell::RgbaImage> <function>()` over raw RGBA bytes.
function(webshell_embed_png out function file)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND webshell_png2rgba "${file}" "${out}" "${function}"
    DEPENDS webshell_png2rgba "${file}"
    COMMENT "Decoding ${file}"
    VERBATIM)
endfunction()
