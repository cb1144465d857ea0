# Installing the program where a desktop finds it, and the Debian package built from that.
#
# The installed program has no engine link beside it: it runs the system's ffmpeg, which the
# package depends on.

include(GNUInstallDirs)

set(BRELOX_APP_ID org.brelox.VideoConverter)
set(BRELOX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(BRELOX_APP_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS brelox RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${BRELOX_PACKAGING_DIR}/${BRELOX_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${BRELOX_PACKAGING_DIR}/${BRELOX_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN LISTS BRELOX_APP_ICON_SIZES)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/app-icon/${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${BRELOX_APP_ID}.png")
endforeach()

# Debian wants the manual page and the changelog compressed, without a time stamp in the header
# so that the package builds the same each time. The changelog has a native package's name: the
# package is made here, not by Debian.
find_program(BRELOX_GZIP gzip REQUIRED)
set(BRELOX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}")
set(BRELOX_COMPRESSED_DIR "${CMAKE_BINARY_DIR}/packaging")
foreach(pair "brelox.1;brelox.1" "changelog;changelog")
    list(GET pair 0 source)
    list(GET pair 1 copy)
    add_custom_command(OUTPUT "${BRELOX_COMPRESSED_DIR}/${copy}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${BRELOX_PACKAGING_DIR}/${source}"
                "${BRELOX_COMPRESSED_DIR}/${copy}"
        COMMAND "${BRELOX_GZIP}" -9nf "${BRELOX_COMPRESSED_DIR}/${copy}"
        DEPENDS "${BRELOX_PACKAGING_DIR}/${source}" VERBATIM)
    list(APPEND BRELOX_COMPRESSED "${BRELOX_COMPRESSED_DIR}/${copy}.gz")
endforeach()
add_custom_target(brelox_compressed_docs ALL DEPENDS ${BRELOX_COMPRESSED})
add_dependencies(brelox brelox_compressed_docs)
install(FILES "${BRELOX_COMPRESSED_DIR}/brelox.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${BRELOX_COMPRESSED_DIR}/changelog.gz" "${BRELOX_PACKAGING_DIR}/copyright"
        DESTINATION "${BRELOX_DOC_DIR}")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Brelox developers")
set(CPACK_PACKAGE_CONTACT "The Brelox developers <maintainer@brelox.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video converter for players, phones and discs")
# The extended description as Debian shows it: lines of at most 80 characters, each indented by
# one space in the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Brelox collects conversion tasks in a list, each with an input video, an"
    "output file and one of eleven target formats (MP4 for iPod and PSP, 3GP, MP3,"
    "AVI with Xvid, Flash, Zune video, QuickTime, and MPEG for VCD, SVCD and DVD)"
    "with its encoding options, and runs them one after another through FFmpeg"
    "with a live percentage. Inputs can also be downloaded over HTTP, through a"
    "proxy when one is configured.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.brelox.example/")
# The libraries the program links come from dpkg-shlibdeps; the engine it runs is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
