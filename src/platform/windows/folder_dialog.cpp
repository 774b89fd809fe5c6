/*
 * Shows the system's folder chooser and returns the chosen path as UTF-8. The dialog is created,
 * given its options and title, and shown, and its result is then read as a shell item. A cancelled
 * dialog is a success with an empty optional, while other failing steps become an error.
 */
#include "platform/folder_dialog.h"

#include <shobjidl.h>
#include <windows.h>

#include <memory>

#include "platform/os_error.h"
#include "platform/windows/com_session.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

Error failure(HRESULT result) {
  return make_error(os_error_text(static_cast<unsigned long>(result)));
}

}  // namespace

Result<std::optional<std::string>> pick_folder(std::string_view title, void* owner) {
  // Declared first so that it is destroyed last: the interface pointers below must be released
  // before CoUninitialize runs.
  windows::ComSession com;
  windows::ComPtr<IFileOpenDialog> dialog;
  HRESULT result = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileOpenDialog, dialog.out_void());
  if (FAILED(result)) return failure(result);
  FILEOPENDIALOGOPTIONS options = 0;
  result = dialog->GetOptions(&options);
  if (FAILED(result)) return failure(result);
  // Folders of the file system only: a library or a virtual place has no path to hand back.
  result = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (FAILED(result)) return failure(result);
  const std::wstring wide_title = windows::wide_from_utf8(title);
  result = dialog->SetTitle(wide_title.c_str());
  if (FAILED(result)) return failure(result);
  result = dialog->Show(static_cast<HWND>(owner));
  // Tested before FAILED, which is true for a cancel as well.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(result)) return failure(result);
  windows::ComPtr<IShellItem> item;
  result = dialog->GetResult(item.out());
  if (FAILED(result)) return failure(result);
  wchar_t* raw = nullptr;
  result = item->GetDisplayName(SIGDN_FILESYSPATH, &raw);
  // Takes ownership before the result is checked, so each way out frees the text.
  std::unique_ptr<wchar_t, TaskMemFree> path(raw);
  if (FAILED(result)) return failure(result);
  return std::optional<std::string>(windows::utf8_from_wide(raw));
}

}  // namespace tavix::platform
