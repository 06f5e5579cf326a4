import type { AnchorHTMLAttributes, MouseEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router-dom";

import { preloadScreen } from "./screen-preload";

export const patientDetailPath = (id: string) => `/patients/detail?id=${encodeURIComponent(id)}`;

/**
 * A link to a patient's page that draws the page within the click's own task instead of as a
 * transition, so the page's loads are asked at once rather than after the browser's next paint;
 * the page's code is fetched as soon as the pointer or the focus comes to the link.
 * A click with a modifier key, on a link with another target, or one a caller's handler took, is
 * left to the plain link.
 */
export function PatientLink({
  patientId,
  onClick,
  ...props
}: Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> & { patientId: string }) {
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const to = patientDetailPath(patientId);
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    const plain = event.button === 0 && !event.metaKey && !event.altKey && !event.ctrlKey && !event.shiftKey;
    if (event.defaultPrevented || !plain || (props.target && props.target !== "_self")) return;
    event.preventDefault();
    // As a plain link does, the page on display is replaced rather than stacked again.
    void navigate(to, { flushSync: true, replace: pathname + search === to });
  };
  const fetchPage = () => void preloadScreen("patients/detail");
  return (
    <Link
      {...props}
      to={to}
      onClick={open}
      onPointerEnter={(event) => {
        props.onPointerEnter?.(event);
        fetchPage();
      }}
      onFocus={(event) => {
        props.onFocus?.(event);
        fetchPage();
      }}
    />
  );
}
