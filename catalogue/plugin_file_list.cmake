# The file list behind the desktop program's list control.
add_library(ferrobox_file_list STATIC plugin_file_list.cpp)
target_link_libraries(ferrobox_file_list PUBLIC ferrobox_catalogue)

# The in-memory window seam that the dialog logic is tested against.
add_library(ferrobox_fake_window_services STATIC ${PROJECT_SOURCE_DIR}/ui/fake_window_services.cpp)
target_include_directories(ferrobox_fake_window_services PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ferrobox_fake_window_services PUBLIC Threads::Threads)

# Labelled threads: the worker-side reads also run under ThreadSanitizer.
add_executable(plugin_file_list_test plugin_file_list_test.cpp)
target_link_libraries(plugin_file_list_test PRIVATE ferrobox_file_list
  ferrobox_fake_window_services GTest::gtest GTest::gtest_main)
ferrobox_register_gtest(plugin_file_list_test LABELS threads)
