/*
 * Replaces the desktop shell with in-memory state: calls are turned into records, and replies come
 * from values set beforehand. One mutex guards the scripted replies and both record lists, so one
 * thread can prepare answers while another shows boxes. An answer has to be queued before the box
 * that should consume it.
 */
#include "platform/sim/shell_sim.h"

#ifndef VELLUM_PRODUCT_VERSION
#error "VELLUM_PRODUCT_VERSION (the product version of the build) must be defined"
#endif

namespace vellum::sim {

SimShellBackend::SimShellBackend() : product_version_(VELLUM_PRODUCT_VERSION) {}

int SimShellBackend::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recording comes before the answer is chosen, so a box is logged whether its answer is
    // scripted or the default.
    boxes_.push_back({owner, text, caption, type});
    // With 7 queued and the default IDOK, the first box returns 7 and the second IDOK. Answers are
    // not checked against the buttons in type.
    if (answers_.empty()) return default_answer_;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::intptr_t SimShellBackend::ShellExecute(HWND owner, const std::string& operation, const std::string& file,
                                            const std::string& parameters, const std::string& directory,
                                            int show) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The call is recorded even if the result set for it means failure.
    executions_.push_back({owner, operation, file, parameters, directory, show});
    return execute_result_;
}

std::string SimShellBackend::ExecutablePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    return executable_path_;
}

std::string SimShellBackend::ProductVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return product_version_;
}

void SimShellBackend::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void SimShellBackend::SetDefaultAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_answer_ = answer;
}

void SimShellBackend::SetShellExecuteResult(std::intptr_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    execute_result_ = result;
}

void SimShellBackend::SetExecutablePath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    executable_path_ = std::move(path);
}

void SimShellBackend::SetProductVersion(std::string version) {
    std::lock_guard<std::mutex> lock(mutex_);
    product_version_ = std::move(version);
}

std::vector<MessageBoxRecord> SimShellBackend::MessageBoxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so a caller can walk it while other threads add boxes.
    return boxes_;
}

std::vector<ShellExecuteRecord> SimShellBackend::Executions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return executions_;
}

}  // namespace vellum::sim
