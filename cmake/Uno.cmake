# LibreOffice's C++ UNO API for the Calc export.
#
# The SDK ships the runtime headers (sal, rtl, cppu, ...) but no headers for the office's
# interfaces: those are generated here with cppumaker from the office's type libraries, for the
# types the program and its tests include (cppumaker adds whatever those types refer to).
#
# Result: the INTERFACE target kvaltor_uno (include dirs, defines, libraries, and the build
# order that makes the headers exist before anything that includes them is compiled).

set(KVALTOR_OFFICE_DIR "/usr/lib/libreoffice" CACHE PATH "The LibreOffice installation with its SDK")
set(_uno_program_dir "${KVALTOR_OFFICE_DIR}/program")

find_program(KVALTOR_CPPUMAKER cppumaker
    PATHS "${KVALTOR_OFFICE_DIR}/sdk/bin" NO_DEFAULT_PATH REQUIRED)
find_path(KVALTOR_UNO_SDK_INCLUDE sal/config.h
    PATHS "${KVALTOR_OFFICE_DIR}/sdk/include" /usr/include/libreoffice NO_DEFAULT_PATH REQUIRED)
set(_uno_type_files "${_uno_program_dir}/types.rdb" "${_uno_program_dir}/types/offapi.rdb")
foreach(file IN LISTS _uno_type_files)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "UNO type library ${file} not found: install libreoffice-dev")
    endif()
endforeach()

set(_uno_libraries)
foreach(name uno_cppu uno_cppuhelpergcc3 uno_sal uno_salhelpergcc3)
    find_library(KVALTOR_LIB_${name} ${name}
        PATHS "${KVALTOR_OFFICE_DIR}/sdk/lib" "${_uno_program_dir}" NO_DEFAULT_PATH REQUIRED)
    list(APPEND _uno_libraries "${KVALTOR_LIB_${name}}")
endforeach()

# The types included by our sources; their headers are the byproducts the build tracks.
set(KVALTOR_UNO_TYPES
    com.sun.star.awt.SystemDependentXWindow
    com.sun.star.awt.XSystemDependentWindowPeer
    com.sun.star.awt.XTopWindow
    com.sun.star.awt.XWindow
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.XPropertySet
    com.sun.star.bridge.UnoUrlResolver
    com.sun.star.bridge.XUnoUrlResolver
    com.sun.star.connection.ConnectionSetupException
    com.sun.star.connection.NoConnectException
    com.sun.star.container.XEnumeration
    com.sun.star.container.XEnumerationAccess
    com.sun.star.container.XIndexAccess
    com.sun.star.frame.Desktop
    com.sun.star.frame.XComponentLoader
    com.sun.star.frame.XController
    com.sun.star.frame.XDesktop
    com.sun.star.frame.XDesktop2
    com.sun.star.frame.XFrame
    com.sun.star.frame.XLayoutManager
    com.sun.star.frame.XModel
    com.sun.star.frame.XStorable
    com.sun.star.lang.DisposedException
    com.sun.star.lang.SystemDependent
    com.sun.star.lang.XComponent
    com.sun.star.lang.XMultiComponentFactory
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.table.CellContentType
    com.sun.star.table.XCell
    com.sun.star.table.XCellRange
    com.sun.star.text.XText
    com.sun.star.text.XTextRange
    com.sun.star.uno.DeploymentException
    com.sun.star.uno.Exception
    com.sun.star.uno.RuntimeException
    com.sun.star.uno.XComponentContext
    com.sun.star.uno.XInterface
    com.sun.star.util.XCloseable
    com.sun.star.util.XModifiable)

set(KVALTOR_UNO_INCLUDE "${CMAKE_BINARY_DIR}/uno-include")
set(_uno_type_args)
set(_uno_headers)
foreach(type IN LISTS KVALTOR_UNO_TYPES)
    list(APPEND _uno_type_args "-T${type}")
    string(REPLACE "." "/" path "${type}")
    # The .hpp is what sources include (services have no .hdl).
    list(APPEND _uno_headers "${KVALTOR_UNO_INCLUDE}/${path}.hpp")
endforeach()

# -Gc rewrites only the headers whose content changes, so the stamp carries the rebuild and
# the byproducts let Ninja see that unchanged headers need no recompilation.
set(_uno_stamp "${KVALTOR_UNO_INCLUDE}/.stamp")
add_custom_command(
    OUTPUT "${_uno_stamp}"
    BYPRODUCTS ${_uno_headers}
    COMMAND "${KVALTOR_CPPUMAKER}" -Gc "-O${KVALTOR_UNO_INCLUDE}" ${_uno_type_args} ${_uno_type_files}
    COMMAND "${CMAKE_COMMAND}" -E touch "${_uno_stamp}"
    DEPENDS ${_uno_type_files} "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Generating the UNO headers with cppumaker"
    VERBATIM)
add_custom_target(kvaltor_uno_headers DEPENDS "${_uno_stamp}")

add_library(kvaltor_uno INTERFACE)
# SYSTEM: warnings-as-errors stay on for our files, not for the SDK's or the generated ones.
target_include_directories(kvaltor_uno SYSTEM INTERFACE "${KVALTOR_UNO_INCLUDE}" "${KVALTOR_UNO_SDK_INCLUDE}")
target_compile_definitions(kvaltor_uno INTERFACE LINUX UNX CPPU_ENV=gcc3
    KVALTOR_OFFICE_PROGRAM_DIR="${_uno_program_dir}")
target_link_libraries(kvaltor_uno INTERFACE ${_uno_libraries})
# The runtime libraries need the office's own (libreglo and others), which they find beside
# themselves ($ORIGIN) only when loaded from the office's program folder, not through the links
# in the system's library folder: so that folder comes first, in the build and the installation.
target_link_options(kvaltor_uno INTERFACE
    "LINKER:-rpath-link,${_uno_program_dir}" "LINKER:-rpath,${_uno_program_dir}")
add_dependencies(kvaltor_uno kvaltor_uno_headers)
