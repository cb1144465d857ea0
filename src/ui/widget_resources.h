#pragma once

#include <QString>

namespace brelox {

// The pictures keep their numbers as names, in a folder per kind: ":/bitmap/134".
inline constexpr const char* kIconType = "icon";
inline constexpr const char* kBitmapType = "bitmap";
inline constexpr const char* kImageType = "image";

inline constexpr int kAboutIcon = 122; // also the application's icon
inline constexpr int kDownloadIcon = 123;
inline constexpr int kBrowseIcon = 124;
inline constexpr int kAddFileIcon = 125;
inline constexpr int kDeleteIcon = 126;
inline constexpr int kStartIcon = 127;
inline constexpr int kStopIcon = 128;
inline constexpr int kSettingsIcon = 129;
inline constexpr int kWaitingBitmap = 134;
inline constexpr int kLogoImage = 139;

// The resources of a static library are not registered by themselves: every program and test that
// uses the window library calls this once before it makes its first window.
void InitWidgetResources();

QString ResourcePath(const QString& type, const QString& name);
QString ResourcePath(const QString& type, int number);

} // namespace brelox
