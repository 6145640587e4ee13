// The numbers of the message table entries the program shows, named by what each entry is
// for. The texts themselves come only from standlift.msg; a question's "?" and any number
// or name after the entry are added where the question is asked.
#pragma once

namespace lecterna::msg {

// Database window: questions (OK/Cancel) and button hints.
inline constexpr int kStorePresetQuestion = 2;      // + " " + preset number + "?"
inline constexpr int kDeletePreset = 3;             // Del hint; + " " + number + " " + name + "?"
inline constexpr int kEraseAllPresetsQuestion = 4;  // Ctrl+Delete in the grid; + "?"
inline constexpr int kDatabaseLoadHint = 7;
inline constexpr int kDatabaseTakeHint = 8;
inline constexpr int kDatabaseRetrieveHint = 9;
inline constexpr int kDatabaseStoreHint = 10;
inline constexpr int kDatabasePrintHint = 11;
inline constexpr int kDatabaseSaveHint = 18;
inline constexpr int kClearDatabase = 25;  // Clear hint; + "?" as its question

// Run order window: questions (OK/Cancel) and button hints.
inline constexpr int kDeleteRunOrderRowsQuestion = 5;  // shown alone
inline constexpr int kClearRunOrderQuestion = 6;       // + "?"
inline constexpr int kRunOrderDupHint = 20;
inline constexpr int kRunOrderDeleteHint = 21;
inline constexpr int kRunOrderClearHint = 22;
inline constexpr int kRunOrderTakeHint = 23;
inline constexpr int kRunOrderPrintHint = 24;
inline constexpr int kRunOrderRetrieveHint = 26;
inline constexpr int kRunOrderSaveHint = 27;

// Main window captions.
inline constexpr int kActualHeightCaption = 12;
inline constexpr int kTargetHeightCaption = 13;
inline constexpr int kCurrentSpeakerCaption = 14;

// Closing: Yes/No questions, + "?".
inline constexpr int kSaveDatabaseQuestion = 15;
inline constexpr int kSaveRunOrderQuestion = 28;

// The serial port cannot be opened: + " " + port number, in an error box.
inline constexpr int kPortOpenError = 16;

// The word sent to the teleprompter ahead of a taken speaker's name: + " " + name.
inline constexpr int kSpeakerTaken = 17;

}  // namespace lecterna::msg
