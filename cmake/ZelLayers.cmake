# zel_export_folder(<target>): users of <target> include "<folder>/X.h" for the headers of the
# folder that defines it, and reach no other folder through it. Each folder gets an include root
# of its own in the build tree, holding only a link to that folder, so that an include against
# the layers fails to build.
function(zel_export_folder target)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${folder})
    if(NOT EXISTS ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# zel_export_forms(<target>): the target's headers include their generated form classes, so its
# users need the generated headers too.
function(zel_export_forms target)
    set_target_properties(${target} PROPERTIES AUTOUIC ON AUTOMOC ON)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
endfunction()
