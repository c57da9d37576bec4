#pragma once

// Whether the web views composite their layers with GL. Without a GPU render node GL runs on
// the software rasteriser, which keeps about 100 MB of layer buffers and its shader compiler
// in every web process and makes the first paint wait for that compiler, for the same pixels
// that painting without compositing gives.

#include <filesystem>

namespace webview_shell {

// True when `dri_folder` (the kernel's DRM device folder) holds a render node ("renderD*").
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace webview_shell
