// A shell backend that shows nothing and starts nothing: it records every
// message box and every ShellExecute call, in order, answers message boxes
// from a script (then with a default answer), and reports a settable
// executable path and product version.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace vellum::sim {

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    bool operator==(const MessageBoxRecord& other) const = default;
};

struct ShellExecuteRecord {
    HWND owner = nullptr;
    std::string operation;
    std::string file;
    std::string parameters;
    std::string directory;
    int show = 0;
    bool operator==(const ShellExecuteRecord& other) const = default;
};

class SimShellBackend : public ShellBackend {
public:
    SimShellBackend();

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    std::intptr_t ShellExecute(HWND owner, const std::string& operation, const std::string& file,
                               const std::string& parameters, const std::string& directory, int show) override;
    std::string ExecutablePath() override;
    std::string ProductVersion() override;

    // The next message boxes answer these, in order; after them every box
    // answers the default answer (IDOK unless set).
    void QueueAnswer(int answer);
    void SetDefaultAnswer(int answer);
    // What ShellExecute returns (SHELL_EXECUTE_SUCCESS unless set).
    void SetShellExecuteResult(std::intptr_t result);
    // Default: "/opt/vellum/bin/vellumapp".
    void SetExecutablePath(std::string path);
    // Default: the product version of the build; "" stands for an
    // executable without a version.
    void SetProductVersion(std::string version);

    std::vector<MessageBoxRecord> MessageBoxes() const;
    std::vector<ShellExecuteRecord> Executions() const;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    int default_answer_ = IDOK;
    std::intptr_t execute_result_ = SHELL_EXECUTE_SUCCESS;
    std::string executable_path_ = "/opt/vellum/bin/vellumapp";
    std::string product_version_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<ShellExecuteRecord> executions_;
};

}  // namespace vellum::sim
