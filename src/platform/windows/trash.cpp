/*
 * Moves one file or folder to the recycle bin through the shell and reports why when that fails.
 * move_to_trash makes the path absolute, checks that the item is there and hands it to recycle,
 * whose progress sink aborts when the shell is about to delete for good. That refusal comes back
 * apart from the HRESULT, so the caller can tell it from other failures. Only when the shell
 * answers E_NOTIMPL does the older SHFileOperationW call take over.
 */
#include "platform/trash.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <filesystem>
#include <optional>

#include "platform/os_error.h"
#include "platform/windows/com_session.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

constexpr const char* kPrefix = "Move to trash failed: ";

// Stops the operation before an item would be deleted outright (too big for the recycle bin, or
// on a drive without one): FOF_NOCONFIRMATION would otherwise answer that question with yes.
class RecycleOnly final : public IFileOperationProgressSink {
 public:
  bool refused_permanent_delete() const { return refused_; }

  // COM asks here for the interfaces of the sink. Any other id has to give a null pointer and
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == IID_IFileOperationProgressSink) {
      *object = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the call that uses it, so counting references is moot.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // The shell calls this before it deletes an item, and the flag says that the item will go to the
  // bin. Without the flag the deletion would be permanent, so E_ABORT stops it and refused_ keeps
  // the reason.
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if ((flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) != 0) return S_OK;
    refused_ = true;
    return E_ABORT;
  }

  // The interface requires the remaining callbacks. S_OK lets the operation go on.
  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  bool refused_ = false;
};

// The false flag marks an ordinary failure; only the refused permanent delete in move_to_trash
// sets it to true.
TrashError failure(const std::string& path, const std::string& reason) {
  return TrashError{false, kPrefix + path + ": " + reason};
}

TrashError failure(const std::string& path, HRESULT result) {
  return failure(path, os_error_text(static_cast<unsigned long>(result)));
}

// Recycles `item` through the shell's file operation; the failure as an HRESULT, or a refused
// permanent delete.
HRESULT recycle(IShellItem* item, bool& refused_permanent_delete) {
  windows::ComPtr<IFileOperation> operation;
  HRESULT result = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                      operation.out_void());
  if (FAILED(result)) return result;
  // With no confirmation, error or progress windows, failures show only in the results and in the
  // sink.
  result = operation->SetOperationFlags(FOFX_RECYCLEONDELETE | FOF_ALLOWUNDO | FOF_NOCONFIRMATION |
                                        FOF_NOERRORUI | FOF_SILENT);
  if (FAILED(result)) return result;
  RecycleOnly sink;
  // This only queues the deletion; PerformOperations carries it out and calls the sink.
  result = operation->DeleteItem(item, &sink);
  if (FAILED(result)) return result;
  result = operation->PerformOperations();
  // Taken before the result is checked, because a refusal can make the operation fail and would
  // otherwise be lost in the early return.
  refused_permanent_delete = sink.refused_permanent_delete();
  if (FAILED(result)) return result;
  // PerformOperations can return success although an operation was aborted, so that is asked
  // separately.
  BOOL aborted = FALSE;
  if (SUCCEEDED(operation->GetAnyOperationsAborted(&aborted)) && aborted) {
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  return S_OK;
}

// Wine implements no IFileOperation: there the older call recycles, which cannot be told to
// refuse a permanent delete, so it runs only where the newer one is missing.
HRESULT recycle_without_file_operation(const std::wstring& absolute) {
  std::wstring from = absolute;
  // The null added here ends the path, and the string's own terminator right after it ends the
  // list. Without it the shell would read on past the end of the buffer.
  from.push_back(L'\0');  // a list of paths, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int code = ::SHFileOperationW(&operation);
  if (code != 0) return HRESULT_FROM_WIN32(static_cast<DWORD>(code));
  // A code of 0 does not rule out an abort, so the flag is checked too.
  if (operation.fAnyOperationsAborted) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  return S_OK;
}

}  // namespace

std::optional<TrashError> move_to_trash(const std::string& path) {
  // Declared before the COM pointers, so it is destroyed after them and they are released while
  // COM is still up.
  windows::ComSession com;
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(windows::wide_from_utf8(path)), error);
  if (error) return failure(path, os_error_text(error));
  // The shell would take a missing item for success.
  if (!std::filesystem::exists(std::filesystem::symlink_status(absolute, error))) {
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and can be moved to the trash.
    return failure(path, os_error_text(static_cast<unsigned long>(ERROR_FILE_NOT_FOUND)));
  }

  windows::ComPtr<IShellItem> item;
  HRESULT result =
      ::SHCreateItemFromParsingName(absolute.c_str(), nullptr, IID_IShellItem, item.out_void());
  if (FAILED(result)) return failure(path, result);
  bool refused_permanent_delete = false;
  result = recycle(item.get(), refused_permanent_delete);
  // Comes before the look at result, as the abort would otherwise be reported as a plain failure
  // or reach the fallback.
  if (refused_permanent_delete) {
    return TrashError{true, kPrefix + path + ": this drive has no recycle bin, nothing was moved"};
  }
  // Other failures must not lead here, since the older call could delete for good what the newer
  // one declined.
  if (result == E_NOTIMPL) result = recycle_without_file_operation(absolute.wstring());
  if (FAILED(result)) return failure(path, result);
  return std::nullopt;
}

}  // namespace tavix::platform
