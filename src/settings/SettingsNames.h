#pragma once

// The application's name, under which the toolkit keeps the store (the file
// "Tarvex Controls.conf" on Linux, the key HKEY_CURRENT_USER\Software\Tarvex Controls on
// Windows), and the group of the window's choices in it.

constexpr const char* kSettingsApplicationName = "Tarvex Controls";
constexpr const char* kSettingsGroup = "/5871";

// The station window's store of its own ("Tarvex Station.conf", HKEY_CURRENT_USER\Software\Tarvex
// Station): its last job and its place, never mixed with the main window's choices.
constexpr const char* kStationSettingsName = "Tarvex Station";
constexpr const char* kStationSettingsGroup = "/Station";
