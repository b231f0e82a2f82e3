// The inside of an error box: what happened and what to do in the box's main type, and under it
// the raw text in small type, selectable, for copying into a report.

export interface FailureTextProps {
  lead: string;
  detail?: string | null | undefined;
}

export function FailureText({ lead, detail = null }: FailureTextProps) {
  return (
    <>
      <span className="failure-lead">{lead}</span>
      {detail !== null && detail !== "" ? <span className="failure-detail">{detail}</span> : null}
    </>
  );
}
