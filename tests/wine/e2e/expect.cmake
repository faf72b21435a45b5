# tlxscan_e2e_expect, the host half's program that compiles a machine file
# into the doubles' reply tables and the host build's records
# (tests/wine/e2e/run.sh): in the project of tests/wine/e2e/host, and, left
# out of `all`, in every host build of the whole tree, so that a host build
# that exists already can serve as the host half.
add_executable(tlxscan_e2e_expect EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/expect_main.cpp)
target_link_libraries(tlxscan_e2e_expect PRIVATE tlxscan_tool tlxscan_sim tlxscan_warnings)
target_include_directories(tlxscan_e2e_expect PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# At the top of the build folder, where run.sh looks for it.
set_target_properties(tlxscan_e2e_expect PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
