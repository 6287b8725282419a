# Installation: the application directory under <prefix>/lib/zelk (the client, its page, the
# default settings, the device library and its tool, the updater), a `zelk` link in bin/, the
# desktop entry, icons and AppStream metadata; and the Debian package CPack makes of it.
#
# The installed client finds everything through its own folder (/proc/self/exe, the link in bin/
# resolved), so nothing it loads is looked up through an RPATH: installed binaries carry none.

set(ZELK_INSTALL_APP_DIR lib/zelk)
set(zelk_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(zelk_packaging_build_dir ${CMAKE_BINARY_DIR}/packaging)
# The date of this version's release, for the AppStream release and the package changelog.
set(ZELK_RELEASE_DATE 2026-12-12)
set(ZELK_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 00:00:00 +0000")
set(ZELK_APP_ID org.zelk.zelk)
# The package's own revision of this version: 1.0.0-1 is the first package of 1.0.0.
set(ZELK_PACKAGE_RELEASE 1)

# Folders made by the installation are 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS zelk dcsim Updater RUNTIME DESTINATION ${ZELK_INSTALL_APP_DIR})
install(TARGETS dc LIBRARY DESTINATION ${ZELK_INSTALL_APP_DIR})
set(zelk_installed_targets zelk dc dcsim Updater zelk_app_data)
# The crash reporter is part of the client where it is built.
if(TARGET CrashReporter)
    install(TARGETS CrashReporter RUNTIME DESTINATION ${ZELK_INSTALL_APP_DIR})
    list(APPEND zelk_installed_targets CrashReporter)
endif()
# What an installation needs built: `cmake --install` and CPack build nothing themselves, so a
# package never waits for (or fails on) the tests and benchmarks.
add_custom_target(zelk_installed_parts DEPENDS ${zelk_installed_targets})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/view/ DESTINATION ${ZELK_INSTALL_APP_DIR}/view)
install(FILES
    ${PROJECT_SOURCE_DIR}/src/resources/profiles/conf.xml
    ${PROJECT_SOURCE_DIR}/src/resources/profiles/configuration.xml
    DESTINATION ${ZELK_INSTALL_APP_DIR}/Resources/profiles)
install(FILES ${PROJECT_SOURCE_DIR}/tools/dcsim/dc-sim.json DESTINATION ${ZELK_INSTALL_APP_DIR})
# Marks the application directory as the package's: the client keeps every user's data, the
# super-user's too, in the user's data folder and never writes here (a build tree has no marker
# and keeps its data beside the program).
install(FILES ${zelk_packaging_dir}/packaged DESTINATION ${ZELK_INSTALL_APP_DIR})

# bin/zelk: a relative link, so the installed tree works wherever it is unpacked.
file(MAKE_DIRECTORY ${zelk_packaging_build_dir})
file(CREATE_LINK ../${ZELK_INSTALL_APP_DIR}/zelk ${zelk_packaging_build_dir}/zelk SYMBOLIC)
install(FILES ${zelk_packaging_build_dir}/zelk DESTINATION bin)

install(FILES ${zelk_packaging_dir}/${ZELK_APP_ID}.desktop DESTINATION share/applications)
# Read access to the keyboards for the user at the seat, for recording macros on Wayland; udev
# reads its rules from lib/udev/rules.d under the prefix /usr.
install(FILES ${zelk_packaging_dir}/70-zelk-keyboards.rules DESTINATION lib/udev/rules.d)
configure_file(${zelk_packaging_dir}/${ZELK_APP_ID}.metainfo.xml.in
    ${zelk_packaging_build_dir}/${ZELK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${zelk_packaging_build_dir}/${ZELK_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${zelk_packaging_dir}/icons/hicolor/${size}x${size}/apps/zelk.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants its documentation files compressed, and reproducibly so (gzip -n).
find_program(ZELK_GZIP gzip REQUIRED)
foreach(document IN ITEMS changelog.Debian zelk.1)
    if(document STREQUAL "changelog.Debian")
        configure_file(${zelk_packaging_dir}/changelog.Debian.in
            ${zelk_packaging_build_dir}/${document} @ONLY)
    else()
        configure_file(${zelk_packaging_dir}/${document} ${zelk_packaging_build_dir}/${document}
            @ONLY)
    endif()
    execute_process(
        COMMAND ${ZELK_GZIP} -9nf ${document}
        WORKING_DIRECTORY ${zelk_packaging_build_dir}
        RESULT_VARIABLE zelk_gzip_result)
    if(NOT zelk_gzip_result EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${document}")
    endif()
endforeach()
install(FILES ${zelk_packaging_build_dir}/changelog.Debian.gz ${zelk_packaging_dir}/copyright
    DESTINATION share/doc/zelk)
install(FILES ${zelk_packaging_build_dir}/zelk.1.gz DESTINATION share/man/man1)

# --- the Debian package (scripts/package) -----------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zelk developers")
set(CPACK_PACKAGE_CONTACT "zelk developers <zelk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration client for USB gaming keyboards and mice")
set(CPACK_PACKAGE_DESCRIPTION
    "zelk sets up the keys, macros and modes of USB gaming keyboards and mice\n\
through a page shown in an embedded browser. Modes can follow running\n\
programs, macros are recorded as you type, and profiles are kept as\n\
files. Each user's settings and profiles live in ~/.local/share/zelk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZELK_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine runs its pages in a helper program of its own package, which no library
# dependency pulls in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
