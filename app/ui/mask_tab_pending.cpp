// Commands of the masking tab whose work is not built yet: each does nothing for now.
#include "ui/mask_tab.h"

namespace verindo {

void MaskTab::open_file()
{
}

void MaskTab::do_mask()
{
}

void MaskTab::save_masked()
{
}

void MaskTab::save_masked_original_format()
{
}

void MaskTab::reset_mask()
{
}

void MaskTab::on_detect_name()
{
}

void MaskTab::on_detect_company()
{
}

void MaskTab::apply_highlights()
{
}

void MaskTab::nav_highlights(const QString &)
{
}

void MaskTab::scroll_map_click(double)
{
}

} // namespace verindo
