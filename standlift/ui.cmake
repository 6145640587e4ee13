# The windows: thin Qt Widgets classes over the core.
set(STANDLIFT_UI_SOURCES)
# Main window: stand figures, glass drag, command buttons.
list(APPEND STANDLIFT_UI_SOURCES ConfMain.h ConfMain.cpp StandShape.h StandShape.cpp)
# Drag-and-drop format of the preset transfer record.
list(APPEND STANDLIFT_UI_SOURCES LecternaDragDrop.h LecternaDragDrop.cpp)
# The program's composition: process-wide values, Qt links of the poll cycle.
list(APPEND STANDLIFT_UI_SOURCES StandliftProgram.h StandliftProgram.cpp QtCycleLinks.h QtCycleLinks.cpp)
# Cell painting, title row, speed buttons and stored window place shared by the database
# and run order windows.
list(APPEND STANDLIFT_UI_SOURCES ProgramGrid.h ProgramGrid.cpp WindowPlace.h WindowPlace.cpp)
# Run order window: run order grid, drop target and its buttons.
list(APPEND STANDLIFT_UI_SOURCES ConfRun.h ConfRun.cpp RunGridModel.h RunGridModel.cpp RunGridDelegate.h RunGridDelegate.cpp RunGridView.h RunGridView.cpp)
# Database window: preset grid, its buttons and the drag of presets; operator dialogs.
list(APPEND STANDLIFT_UI_SOURCES ConfData.h ConfData.cpp DatabaseGridModel.h DatabaseGridModel.cpp DatabaseGridDelegate.h DatabaseGridDelegate.cpp OperatorDialogs.h OperatorDialogs.cpp)
if(STANDLIFT_UI_SOURCES)
  add_library(standlift_ui STATIC ${STANDLIFT_UI_SOURCES})
  target_include_directories(standlift_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(standlift_ui PUBLIC standlift_core standlift_comm Qt6::Widgets Qt6::PrintSupport)
  set_target_properties(standlift_ui PROPERTIES AUTOMOC ON)
endif()

add_executable(standlift main.cpp)
target_link_libraries(standlift PRIVATE standlift_ui)
add_dependencies(standlift standlift_help)
