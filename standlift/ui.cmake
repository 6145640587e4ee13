# The windows: thin Qt Widgets classes over the core.
set(STANDLIFT_UI_SOURCES)
# Drag-and-drop format of the preset transfer record.
list(APPEND STANDLIFT_UI_SOURCES LecternaDragDrop.h LecternaDragDrop.cpp)
if(STANDLIFT_UI_SOURCES)
  add_library(standlift_ui STATIC ${STANDLIFT_UI_SOURCES})
  target_include_directories(standlift_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(standlift_ui PUBLIC standlift_core standlift_comm Qt6::Widgets Qt6::PrintSupport)
  set_target_properties(standlift_ui PROPERTIES AUTOMOC ON)
endif()
