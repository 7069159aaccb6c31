#include "runtime/LogCategory.h"

namespace {
TArray<LogCategory*>& CategoryList()
{
    static TArray<LogCategory*> list;
    return list;
}
} // namespace

LogCategory::LogCategory(const char* name, int threshold)
    : mName(name), mThreshold(threshold), mIndex(CategoryList().GetQuantity())
{
    CategoryList().Append(this);
}

const TArray<LogCategory*>& LogCategory::GetAll()
{
    return CategoryList();
}

LogCategory& LogCategory::Default()
{
    static LogCategory category("default", LOG_INFO);
    return category;
}

namespace {
// Creates "default" during static initialisation, as the library's other categories are.
const LogCategory& gDefaultCategory = LogCategory::Default();
} // namespace
