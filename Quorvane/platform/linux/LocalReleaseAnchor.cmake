# Makes a fresh release anchor in the build tree and writes its public key into the anchor's
# source file. Run at build time for the local-release build (platform/linux/CMakeLists.txt).
#   cmake -DTOOL=<quorvane-release> -DKEY=<anchor key> -DTEMPLATE=<ReleaseAnchor.cpp.in> -DSOURCE=<out> -P ...
# The tool never overwrites a key, and the source must name the key beside it: both are new.
file(REMOVE ${KEY})
get_filename_component(key_dir ${KEY} DIRECTORY)
file(MAKE_DIRECTORY ${key_dir})
execute_process(COMMAND ${TOOL} anchor ${KEY}
                OUTPUT_VARIABLE QUORVANE_RELEASE_ANCHOR OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${TEMPLATE} ${SOURCE} @ONLY)
