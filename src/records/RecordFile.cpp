#include "records/RecordFile.h"

#include "common/Texts.h"

#include "records/RecordPlatform.h"

RecordWriteResult AppendRecord(const std::string& path, const Record& record)
{
    // The default place, when the system names none (DefaultRecordPath gave nothing).
    if (path.empty())
        return {false, Translated(TextLanguage::User,
                                  N_("no folder for records: neither XDG_STATE_HOME nor HOME "
                                     "names one"))};
    return AppendLineToFile(path, RecordJsonLine(record) + "\n");
}

RecordWriteResult LockTimedOut(const std::string& path)
{
    return {false,
            path + ": " +
                TextIn(TextLanguage::User, N_("cannot lock: another program has held it for %s s"),
                       {std::to_string(kLockPatience.count())})};
}
