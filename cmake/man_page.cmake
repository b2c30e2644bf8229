# veltorix_man_page(TARGET MANUAL PAGE VARIABLE): the manual page PAGE (such
# as veltorix-fhir.8) made from the Markdown manual MANUAL with go-md2man and
# compressed as Debian keeps manual pages (PAGE.gz), by the target TARGET,
# built with everything; VARIABLE is set, in the caller's scope, to the
# .gz file, or left empty, with a warning, without go-md2man or gzip.
function(veltorix_man_page target manual page variable)
    find_program(VELTORIX_GO_MD2MAN go-md2man NO_CMAKE_FIND_ROOT_PATH
        DOC "go-md2man, which makes the manual pages (apt-get install go-md2man)")
    find_program(VELTORIX_MAN_GZIP gzip NO_CMAKE_FIND_ROOT_PATH)
    set(${variable} "" PARENT_SCOPE)
    if(NOT VELTORIX_GO_MD2MAN OR NOT VELTORIX_MAN_GZIP)
        message(WARNING "go-md2man not found: the manual page ${page} is not made. "
                        "Install it with: apt-get install -y go-md2man")
        return()
    endif()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${page}")
    add_custom_command(OUTPUT "${out}" "${out}.gz"
        COMMAND "${VELTORIX_GO_MD2MAN}" -in "${manual}" -out "${out}"
        COMMAND "${VELTORIX_MAN_GZIP}" -9 -n -f -k "${out}"
        DEPENDS "${manual}"
        COMMENT "Making the manual page ${page}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${out}" "${out}.gz")
    set(${variable} "${out}.gz" PARENT_SCOPE)
endfunction()
