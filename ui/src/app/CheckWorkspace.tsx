// Hosts the user's check page and, while the usage guide is open, the guide's practice
// workspace in front of it. The user's page stays mounted (its state survives the guide)
// but is hidden, inert and inactive, and receives no incoming check request meanwhile.
import type { ComponentType } from "react";
import { CheckPagePlaceholder } from "./CheckPagePlaceholder";

import type { CheckPageSlotProps, PendingCheckRequest } from "./checkPageSlot";


export interface CheckWorkspaceProps {
  incomingCheckRequest: PendingCheckRequest | null;
  onIncomingCheckHandled: (requestId: string) => void;
  /** Whether the usage guide shows a page (the guide's page store decides). */
  guideOpen?: boolean;
  /** The check page component; the placeholder until the review workspace exists. */
  CheckPage?: ComponentType<CheckPageSlotProps>;
}

const ignoreHandled = () => {};

export function CheckWorkspace({
  incomingCheckRequest,
  onIncomingCheckHandled,
  guideOpen = false,
  CheckPage = CheckPagePlaceholder,
}: CheckWorkspaceProps) {
  return (
    <div className="relative h-full w-full">
      {guideOpen && (
        <div data-guide-workspace className="absolute inset-0">
          <CheckPage active guideWorkspace incomingCheckRequest={null} onIncomingCheckHandled={ignoreHandled} />
        </div>
      )}
      <div
        data-user-workspace
        className="absolute inset-0"
        hidden={guideOpen}
        aria-hidden={guideOpen || undefined}
        inert={guideOpen}
      >
        <CheckPage
          active={!guideOpen}
          guideWorkspace={false}
          incomingCheckRequest={guideOpen ? null : incomingCheckRequest}
          onIncomingCheckHandled={onIncomingCheckHandled}
        />
      </div>
    </div>
  );
}
