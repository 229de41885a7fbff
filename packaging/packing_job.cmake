# The dialog logic over the window seam: the packing job with its progress dialog, and the main
# dialog whose pack command starts it (the two depend on each other, so they form one library).
add_library(ferrobox_dialog_logic STATIC packing_job.cpp ${PROJECT_SOURCE_DIR}/ui/main_dialog.cpp)
target_link_libraries(ferrobox_dialog_logic PUBLIC ferrobox_packaging ferrobox_file_list
  Threads::Threads)

# Labelled threads: the worker and the UI side also run under ThreadSanitizer.
add_executable(packing_job_test packing_job_test.cpp)
target_link_libraries(packing_job_test PRIVATE ferrobox_dialog_logic ferrobox_fake_window_services
  GTest::gtest GTest::gtest_main)
ferrobox_register_gtest(packing_job_test LABELS threads)
