# zel_version_info(<target> FILE_VERSION a.b.c.d [FILE_DESCRIPTION text] [COMPANY_NAME text]
#     [INTERNAL_NAME text] [LEGAL_COPYRIGHT text] [LEGAL_TRADEMARKS text] [ORIGINAL_FILENAME text]
#     [PRODUCT_NAME text] [PRODUCT_VERSION text] [COMMENTS text]
#     [LANGUAGE 0x0809] [CODE_PAGE 0x04E4] [PRERELEASE] [DEBUG])
# Compiles the executable's version-information block (what its about box shows) into <target>.
# A string left out is absent from the block. Texts must not contain the sequence )zel".
set(ZEL_VERSION_INFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp.in CACHE INTERNAL "")

function(zel_version_info target)
    set(keys COMPANY_NAME FILE_DESCRIPTION FILE_VERSION INTERNAL_NAME LEGAL_COPYRIGHT
        LEGAL_TRADEMARKS ORIGINAL_FILENAME PRODUCT_NAME PRODUCT_VERSION COMMENTS)
    set(names CompanyName FileDescription FileVersion InternalName LegalCopyright
        LegalTradeMarks OriginalFilename ProductName ProductVersion Comments)
    cmake_parse_arguments(V "PRERELEASE;DEBUG" "LANGUAGE;CODE_PAGE;${keys}" "" ${ARGN})
    if(NOT DEFINED V_FILE_VERSION)
        message(FATAL_ERROR "zel_version_info(${target}): FILE_VERSION is required")
    endif()
    if(NOT DEFINED V_LANGUAGE)
        set(V_LANGUAGE 0x0809)
    endif()
    if(NOT DEFINED V_CODE_PAGE)
        set(V_CODE_PAGE 0x04E4)
    endif()

    set(ZEL_VI_STRINGS "")
    foreach(key name IN ZIP_LISTS keys names)
        if(DEFINED V_${key})
            string(APPEND ZEL_VI_STRINGS
                "        {QStringLiteral(\"${name}\"), QString::fromUtf8(R\"zel(${V_${key}})zel\")},\n")
        endif()
    endforeach()

    # Numeric file version for the fixed information: up to four parts, missing ones 0.
    string(REGEX MATCHALL "[0-9]+" parts "${V_FILE_VERSION}")
    list(APPEND parts 0 0 0 0)
    list(GET parts 0 v0)
    list(GET parts 1 v1)
    list(GET parts 2 v2)
    list(GET parts 3 v3)
    math(EXPR ZEL_VI_MS "(${v0} << 16) | ${v1}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR ZEL_VI_LS "(${v2} << 16) | ${v3}" OUTPUT_FORMAT HEXADECIMAL)
    set(flags 0)
    if(V_DEBUG)
        math(EXPR flags "${flags} | 1")
    endif()
    if(V_PRERELEASE)
        math(EXPR flags "${flags} | 2")
    endif()
    set(ZEL_VI_FLAGS ${flags})
    math(EXPR lang "${V_LANGUAGE}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR cp "${V_CODE_PAGE}" OUTPUT_FORMAT HEXADECIMAL)
    set(ZEL_VI_LANGUAGE ${lang})
    set(ZEL_VI_CODE_PAGE ${cp})
    math(EXPR lang_n "${V_LANGUAGE}")
    math(EXPR cp_n "${V_CODE_PAGE}")
    # The string table's key: language then code page, four upper-case hex digits each.
    math(EXPR table "(${lang_n} << 16) | ${cp_n}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${table}" 2 -1 table)
    string(LENGTH "${table}" len)
    while(len LESS 8)
        string(PREPEND table 0)
        math(EXPR len "${len} + 1")
    endwhile()
    string(TOUPPER "${table}" ZEL_VI_TABLE)

    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_VersionBlock.cpp)
    configure_file(${ZEL_VERSION_INFO_TEMPLATE} ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()
