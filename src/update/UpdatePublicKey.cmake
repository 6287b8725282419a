# zelk_update_public_key_source(<output.cpp> <pem file or empty>)
# Writes the source of builtInUpdatePublicKey() with the key in pemFile compiled in; an empty
# pemFile gives a build that trusts packages by their hash alone.
function(zelk_update_public_key_source output pemFile)
    set(ZELK_KEY_PEM "")
    if(pemFile)
        if(NOT EXISTS "${pemFile}")
            message(FATAL_ERROR "update public key ${pemFile} does not exist")
        endif()
        file(READ "${pemFile}" ZELK_KEY_PEM)
        string(STRIP "${ZELK_KEY_PEM}" ZELK_KEY_PEM)
        if(NOT ZELK_KEY_PEM MATCHES "^-----BEGIN PUBLIC KEY-----\n[A-Za-z0-9+/=\n]+\n-----END PUBLIC KEY-----$")
            message(FATAL_ERROR "update public key ${pemFile} is no PEM public key "
                                "(make one with: updpkg keygen private.pem public.pem)")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pemFile}")
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/UpdatePublicKey.cpp.in "${output}" @ONLY)
endfunction()
