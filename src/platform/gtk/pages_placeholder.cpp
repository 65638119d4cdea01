// replaced by the page table
