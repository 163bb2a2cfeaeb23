# The layers of the source tree: for each library folder, the folders its files may include
# from and its library may link (itself included). A folder that is not listed here, and not
# below a listed one, has no place yet and fails the check until it is given one.
#
# A folder reaches only below itself: nothing here may name a folder that lists it.
set(OF_LAYER_FOLDERS
    core expr stream platform/script platform/* platform/net clients/protocol flow flow/script
    flow/actions connections actions/system actions/data ui flow/forms connections/forms actions/system/forms
    actions/data/forms report report/forms report/controls report/lib startup runners server clients designer)

set(OF_LAYER_core core)
set(OF_LAYER_expr core expr)
set(OF_LAYER_stream core stream)
set(OF_LAYER_platform/script core platform/script)
# Every other platform folder: core and itself (the check puts its own name in for *).
set(OF_LAYER_platform/* core platform/*)
# The protocol clients (FTP, mail, HTTP, SOAP, the line socket): the SOAP classes are stored
# components, so this one platform folder stands on the component model too.
set(OF_LAYER_platform/net core stream platform/net)
set(OF_LAYER_flow core expr stream flow)
set(OF_LAYER_flow/script core expr stream flow platform/script flow/script)
set(OF_LAYER_flow/actions core expr stream flow flow/actions)
set(OF_LAYER_clients/protocol core clients/protocol)
set(OF_LAYER_connections
    core expr stream platform/script platform/* platform/btrieve platform/spreadsheet flow
    flow/actions connections)
set(OF_LAYER_actions/system
    core expr stream platform/script platform/* flow flow/actions actions/system
    platform/processes platform/shell platform/drives platform/x11 platform/services
    platform/session platform/versioninfo)
set(OF_LAYER_actions/data
    core expr stream platform/script platform/* platform/net flow flow/actions connections
    actions/data platform/disc platform/labels platform/shell platform/scanner platform/x11
    platform/spreadsheet)
set(OF_LAYER_ui core ui)
set(OF_LAYER_flow/forms core expr stream flow flow/actions ui flow/forms)
# The editors and frames of a library sit on that library and the shared editor forms.
set(OF_LAYER_connections/forms
    core expr stream platform/script platform/* flow flow/actions connections ui flow/forms
    connections/forms)
set(OF_LAYER_actions/system/forms
    core expr stream platform/script platform/* flow flow/actions actions/system ui flow/forms
    actions/system/forms platform/processes platform/services platform/x11)
set(OF_LAYER_actions/data/forms
    core expr stream platform/script platform/* platform/net flow flow/actions connections
    actions/data ui flow/forms connections/forms actions/data/forms platform/disc platform/labels
    platform/scanner)
# The report library: its engine and data binding sit on the connections.
set(OF_LAYER_report core expr stream platform/script platform/* connections ui report)
# The settings frames of the report's own connection kinds, on the connections' frame base.
set(OF_LAYER_report/forms
    core expr stream platform/script platform/* flow flow/actions connections ui flow/forms
    connections/forms report report/forms)
# The report's controls, validators, grid, property editors and input forms.
set(OF_LAYER_report/controls
    core expr stream platform/script platform/* flow flow/actions connections ui flow/forms
    connections/forms report report/forms report/controls)
# liboqviewer.so: the exports over the engine, printing through the QPrinter back-end.
set(OF_LAYER_report/lib
    core expr stream platform/script platform/* flow flow/actions connections ui flow/forms
    connections/forms report report/forms report/lib)
# The engine's start-up routine reaches every library a host program starts.
set(OF_LAYER_startup
    core expr stream platform/script platform/* flow flow/script flow/actions connections
    actions/system actions/data ui flow/forms connections/forms actions/system/forms
    actions/data/forms startup)
set(OF_LAYER_runners ALL)
set(OF_LAYER_designer ALL)
set(OF_LAYER_server ALL)
# The client program; the client library in it reaches only core and the protocol.
set(OF_LAYER_clients core ui clients/protocol clients)

# Folders whose code may use Qt Widgets (and what needs them, such as Qt Print Support).
set(OF_WIDGET_FOLDERS
    ui flow/forms connections/forms actions/system/forms actions/data/forms report/forms report/controls startup
    runners server clients designer)

# of_layer_of(<folder> <out-layer>): the listed layer a folder belongs to (the folder itself
# or the nearest listed folder above it; platform/x matches platform/*), or empty.
function(of_layer_of folder out)
    set(path ${folder})
    while(NOT path STREQUAL "" AND NOT path STREQUAL ".")
        if(path IN_LIST OF_LAYER_FOLDERS)
            set(${out} ${path} PARENT_SCOPE)
            return()
        endif()
        if(path MATCHES "^platform/[^/]+$")
            set(${out} "platform/*" PARENT_SCOPE)
            return()
        endif()
        get_filename_component(path ${path} DIRECTORY)
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

# of_layer_allows(<from-folder> <to-folder> <out-bool>)
function(of_layer_allows from to out)
    of_layer_of(${from} fromLayer)
    of_layer_of(${to} toLayer)
    set(${out} FALSE PARENT_SCOPE)
    if(fromLayer STREQUAL "" OR toLayer STREQUAL "")
        return()
    endif()
    set(allowed ${OF_LAYER_${fromLayer}})
    if(allowed STREQUAL "ALL")
        set(${out} TRUE PARENT_SCOPE)
        return()
    endif()
    if(toLayer STREQUAL "platform/*")
        # A platform folder is reached by its own name, or by itself.
        string(REGEX MATCH "^platform/[^/]+" toName ${to})
        string(REGEX MATCH "^platform/[^/]+" fromName ${from})
        if(toName STREQUAL fromName OR toName IN_LIST allowed)
            set(${out} TRUE PARENT_SCOPE)
        endif()
        return()
    endif()
    if(toLayer IN_LIST allowed)
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

# of_layer_allows_widgets(<folder> <out-bool>)
function(of_layer_allows_widgets folder out)
    of_layer_of(${folder} layer)
    if(layer IN_LIST OF_WIDGET_FOLDERS)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()
