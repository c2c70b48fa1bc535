# ui/kit: the screens' infrastructure (screen stack, overlays, dialogs, menus, message bar, the
# pool helper, job registry, clock, layouts, icons, image cache). Knows nothing of Sorvia.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

add_library(sorvia_ui_kit STATIC
  ui/kit/async.h
  ui/kit/pool.h ui/kit/pool.cpp
  ui/kit/pending_writes.h ui/kit/pending_writes.cpp
  ui/kit/clock.h ui/kit/clock.cpp
  ui/kit/animation.h ui/kit/animation.cpp
  ui/kit/settle_transition.h ui/kit/settle_transition.cpp
  ui/kit/screen_stack.h ui/kit/screen_stack.cpp
  ui/kit/overlay_host.h ui/kit/overlay_host.cpp
  ui/kit/blurred_dialog.h ui/kit/blurred_dialog.cpp
  ui/kit/win_menu.h ui/kit/win_menu.cpp
  ui/kit/accessible_items.h ui/kit/accessible_items.cpp
  ui/kit/message_bar.h ui/kit/message_bar.cpp
  ui/kit/flow_starter.h ui/kit/flow_starter.cpp
  ui/kit/icons.h ui/kit/icons.cpp
  ui/kit/busy_circle.h ui/kit/busy_circle.cpp
  ui/kit/elided_label.h ui/kit/elided_label.cpp
  ui/kit/flow_layout.h ui/kit/flow_layout.cpp
  ui/kit/responsive_box.h ui/kit/responsive_box.cpp
  ui/kit/steady_scroll_area.h ui/kit/steady_scroll_area.cpp
  ui/kit/image_cache.h ui/kit/image_cache.cpp
  ui/kit/folder_picker.h ui/kit/folder_picker.cpp
  ui/kit/job_registry.h ui/kit/job_registry.cpp
  ui/kit/kept_rows.h
  ui/kit/testing.h
)
target_include_directories(sorvia_ui_kit PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_kit
  PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core
  PRIVATE sorvia_warnings)
if(SORVIA_PRERENDERED_ICONS)
  include(${CMAKE_SOURCE_DIR}/cmake/prerendered_icons.cmake)
  list(JOIN SORVIA_PRERENDERED_ICON_SIZES "," _icon_sizes)
  target_compile_definitions(sorvia_ui_kit PRIVATE "SORVIA_PRERENDERED_ICON_SIZES=${_icon_sizes}")
else()
  target_link_libraries(sorvia_ui_kit PUBLIC Qt6::Svg)
endif()

if(SORVIA_BUILD_TESTS)
  sorvia_add_ui_test(tests_ui_kit_async SOURCES tests/ui/kit/async_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_screen_stack SOURCES tests/ui/kit/screen_stack_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_dialog_menu SOURCES tests/ui/kit/dialog_menu_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_widgets SOURCES tests/ui/kit/widgets_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_busy_circle SOURCES tests/ui/kit/busy_circle_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_image_cache SOURCES tests/ui/kit/image_cache_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_folder_picker SOURCES tests/ui/kit/folder_picker_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_job_registry SOURCES tests/ui/kit/job_registry_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_pending_writes SOURCES tests/ui/kit/pending_writes_test.cpp LIBS sorvia_ui_kit)
  sorvia_add_ui_test(tests_ui_kit_flow_starter SOURCES tests/ui/kit/flow_starter_test.cpp LIBS sorvia_ui_kit)
endif()
