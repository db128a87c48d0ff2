# Makes a fresh release anchor in the build tree and writes its public key into the anchor
# header. Run at build time by the local-release build of Quorvane (Quorvane/CMakeLists.txt).
#   cmake -DTOOL=<quorvane-release> -DKEY=<anchor key> -DTEMPLATE=<ReleaseAnchor.h.in> -DHEADER=<out> -P ...
# The tool never overwrites a key, and the header must name the key beside it: both are new.
file(REMOVE ${KEY})
get_filename_component(key_dir ${KEY} DIRECTORY)
file(MAKE_DIRECTORY ${key_dir})
execute_process(COMMAND ${TOOL} anchor ${KEY}
                OUTPUT_VARIABLE QUORVANE_RELEASE_ANCHOR OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${TEMPLATE} ${HEADER} @ONLY)
