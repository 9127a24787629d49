// The open file's segments as a plain list. Only the rows in view are in the page, so a
// file of a hundred thousand segments shows at once.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import type { Segment } from "../results/model";

const ESTIMATED_ROW_PX = 44;

export function SegmentList({ segments }: { segments: Segment[] }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: segments.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ESTIMATED_ROW_PX,
    overscan: 12,
    getItemKey: (index) => segments[index].id,
  });
  return (
    <div ref={scrollRef} className="h-full overflow-y-auto p-4" data-segment-list>
      <ol className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => {
          const segment = segments[row.index];
          return (
            <li
              key={row.key}
              ref={virtualizer.measureElement}
              data-index={row.index}
              data-segment-id={segment.id}
              className="absolute left-0 top-0 grid w-full grid-cols-[3rem_1fr_1fr] gap-3 border-b border-black/5 bg-white/60 px-3 py-2 text-sm"
              style={{ transform: `translateY(${row.start}px)` }}
            >
              <span className="text-xs text-black/50">
                {segment.displayId}
                {segment.locked ? " 🔒" : ""}
              </span>
              <span>{segment.source}</span>
              <span>{segment.target}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
