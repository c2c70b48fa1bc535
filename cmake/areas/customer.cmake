# customer/: helpers the screens use for the customer's side (natural order, translations).
add_library(sorvia_customer STATIC customer/natural_sort.cpp customer/translations.cpp)
target_include_directories(sorvia_customer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_customer PUBLIC sorvia_util PRIVATE sorvia_warnings)

sorvia_add_test(tests_customer SOURCES tests/customer/customer_helpers_test.cpp LIBS sorvia_customer)
