# The packing job behind the progress dialog, and the pack command of the main dialog.
add_library(ferrobox_packing_job STATIC packing_job.cpp)
target_link_libraries(ferrobox_packing_job PUBLIC ferrobox_packaging ferrobox_file_list
  Threads::Threads)

# Labelled threads: the worker and the UI side also run under ThreadSanitizer.
add_executable(packing_job_test packing_job_test.cpp)
target_link_libraries(packing_job_test PRIVATE ferrobox_packing_job ferrobox_fake_window_services
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(packing_job_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)
