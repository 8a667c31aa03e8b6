/*
 * Answers popup menus from a queue of scripted ids. show() records the request, takes the next id,
 * and hands it to a run that reports Open on its first poll and then settles on Chosen or
 * Dismissed for good. A counter shared by pointer goes up and down with each run's lifetime, so
 * liveMenus() stays right even for runs that outlive the backend.
 */
#include "platform/headless/ScriptedPopupMenu.h"

#include "platform/headless/HeadlessWindowSystem.h"

namespace platform {
namespace {

    class ScriptedRun final : public IPopupRun {
    public:
        ScriptedRun(const PopupRequest& request, int32_t choice, std::shared_ptr<int32_t> live,
            const HeadlessWindowSystem* windows)
            : request_(request)
            , choice_(choice)
            , live_(std::move(live))
            , windows_(windows)
        {
            ++*live_;
        }
        ~ScriptedRun() override { --*live_; }
        ScriptedRun(const ScriptedRun&) = delete;
        ScriptedRun& operator=(const ScriptedRun&) = delete;

        PopupAnswer poll() override
        {
            // Checked on every poll, the first one too, so a vanished owner dismisses the menu
            // before its script answers; an owner of 0 is not watched.
            if (answer_.status == PopupStatus::Open && windows_ != nullptr && request_.owner != 0
                && !windows_->showsHandle(request_.owner))
                answer_ = {PopupStatus::Dismissed, 0};
            // kStaysOpen stays Open until the owner vanishes; any answer other than Open is final.
            if (answer_.status != PopupStatus::Open || choice_ == ScriptedPopupMenu::kStaysOpen || polls_++ == 0)
                return answer_;
            // An id of 0, an id not among the items, or a disabled or separator item all end as
            // Dismissed.
            answer_ = {PopupStatus::Dismissed, 0};
            // Like a real menu, only an enabled item that is not a line can be chosen.
            for (const PopupItem& item : request_.items)
                if (item.id == choice_ && choice_ != 0 && !item.disabled && !item.separator)
                    answer_ = {PopupStatus::Chosen, choice_};
            return answer_;
        }

    private:
        PopupRequest request_;
        int32_t choice_;
        std::shared_ptr<int32_t> live_;
        const HeadlessWindowSystem* windows_;
        int32_t polls_ = 0;
        PopupAnswer answer_ {PopupStatus::Open, 0};
    };

}  // namespace

std::unique_ptr<IPopupRun> ScriptedPopupMenu::show(const PopupRequest& request)
{
    requests.push_back(request);
    // An empty script yields 0, which dismisses the menu at its second poll.
    int32_t choice = 0;
    if (!choices.empty()) {
        choice = choices.front();
        choices.pop_front();
    }
    return std::make_unique<ScriptedRun>(request, choice, live, windows_);
}

}  // namespace platform
