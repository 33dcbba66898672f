# orvane_add_client_module(NAME SOURCES src... [VERSION_INFO key=value ...])
#
# Makes the client module NAME.dll: a shared library linked with the client runtime (Orvane::ovclient)
# and its platform libraries, statically (no mingw runtime DLL beside it). Its export table holds the
# entry point "_Q_ApiClientInit@16", which the runtime brings, and what the sources themselves mark
# __declspec(dllexport); nothing is exported automatically.
#
# VERSION_INFO gives the module a version resource: each key=value becomes one string of the table
# "040904b0" (U.S. English, Unicode), which is where the runtime reads the client-information keys
# (ClientName, ClientType, FileDescription, ClientProducts, ClientFacet, ClientFormatId, ClientVendor,
# ClientSuffix, ClientInFormat, ClientOutFormat); other keys (CompanyName, ProductName, ...) are kept
# as given. FileVersion and ProductVersion, when they are dotted numbers, also set the numeric versions
# (else the project's version, else 0.0.0.0). Values are UTF-8 and cannot hold a semicolon. Without
# VERSION_INFO the module has no version resource from here, and a .rc among the sources may bring one.
#
# Used by the Orvane build for its own modules and installed with the SDK's CMake package.

if(NOT CMAKE_RC_COMPILER_LOADED)
  enable_language(RC)
endif()

# Inside the Orvane build the package's name stands for the build's own runtime library.
if(NOT TARGET Orvane::ovclient)
  add_library(Orvane::ovclient INTERFACE IMPORTED GLOBAL)
  set_target_properties(Orvane::ovclient PROPERTIES INTERFACE_LINK_LIBRARIES ovclient)
endif()

# The four numbers of a dotted version text into ${out} as "a,b,c,d"; empty when it is not one.
function(_orvane_version_numbers text out)
  set(numbers "")
  if(text MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    string(REPLACE "." ";" numbers "${text}")
    list(LENGTH numbers n)
    while(n LESS 4)
      list(APPEND numbers 0)
      math(EXPR n "${n} + 1")
    endwhile()
    string(REPLACE ";" "," numbers "${numbers}")
  endif()
  set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

# A resource-script string literal of `text`.
function(_orvane_rc_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes the version resource script of `name` from the key=value list into ${out_file}.
function(_orvane_write_version_rc name out_file)
  set(strings "")
  set(keys "")
  set(file_version "")
  set(product_version "")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    if(at LESS 1)
      message(FATAL_ERROR "orvane_add_client_module(${name}): VERSION_INFO entry \"${entry}\" is not key=value")
    endif()
    string(SUBSTRING "${entry}" 0 ${at} key)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${entry}" ${from} -1 value)
    if(key MATCHES "[\"\\\\]" OR key MATCHES "^ | $")
      message(FATAL_ERROR "orvane_add_client_module(${name}): VERSION_INFO key \"${key}\" has a quote, a backslash or an outer blank")
    endif()
    if(key IN_LIST keys)
      message(FATAL_ERROR "orvane_add_client_module(${name}): VERSION_INFO key ${key} is given twice")
    endif()
    list(APPEND keys "${key}")
    if(key STREQUAL "FileVersion")
      _orvane_version_numbers("${value}" file_version)
    elseif(key STREQUAL "ProductVersion")
      _orvane_version_numbers("${value}" product_version)
    endif()
    _orvane_rc_string("${key}" rc_key)
    _orvane_rc_string("${value}" rc_value)
    string(APPEND strings "      VALUE ${rc_key}, ${rc_value}\n")
  endforeach()

  if(file_version STREQUAL "")
    _orvane_version_numbers("${PROJECT_VERSION}" file_version)
  endif()
  if(file_version STREQUAL "")
    set(file_version "0,0,0,0")
  endif()
  if(product_version STREQUAL "")
    set(product_version "${file_version}")
  endif()

  # VS_FF_* mask 0x3f, no flags; VOS_NT_WINDOWS32; VFT_DLL.
  set(content "// Version resource of the client module ${name}, made by orvane_add_client_module.
#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION ${file_version}
PRODUCTVERSION ${product_version}
FILEFLAGSMASK 0x3f
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x2
FILESUBTYPE 0x0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904b0\"
    BEGIN
${strings}    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
  # Rewritten only when it changes, so that a new configure does not rebuild the module.
  set(old "")
  if(EXISTS "${out_file}")
    file(READ "${out_file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${out_file}" "${content}")
  endif()
endfunction()

function(orvane_add_client_module name)
  cmake_parse_arguments(PARSE_ARGV 1 M "" "" "SOURCES;VERSION_INFO")
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orvane_add_client_module(${name}): unexpected arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT M_SOURCES)
    message(FATAL_ERROR "orvane_add_client_module(${name}): no SOURCES")
  endif()

  set(sources ${M_SOURCES})
  if(DEFINED M_VERSION_INFO OR "VERSION_INFO" IN_LIST M_KEYWORDS_MISSING_VALUES)
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc")
    _orvane_write_version_rc(${name} "${rc}" ${M_VERSION_INFO})
    list(APPEND sources "${rc}")
  endif()

  add_library(${name} SHARED ${sources})
  target_link_libraries(${name} PRIVATE Orvane::ovclient)
  # Loaded by name as NAME.dll: no "lib" prefix.
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll")
  if(MINGW)
    # The entry point's export directive already turns automatic export off; this keeps it off
    # whatever the other objects bring. Statically linked, so the DLL ships alone.
    target_link_options(${name} PRIVATE "LINKER:--exclude-all-symbols" -static)
  endif()
endfunction()
